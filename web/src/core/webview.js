// The in-app web page's logic: the address it shows, the title it reads from
// the embedded document, and the navigation messages it accepts from the frame.
import { platform } from '../framework/platform/index.js'
import { navigateBack, navigateTo, redirectTo, reLaunch, switchTab } from '../framework/index.js'
import { STORAGE_KEYS } from './sessionStore.js'
import { PAGE_TABLE } from './pageTable.js'
import { fetchDocument } from './api/documents.js'

export const WEBVIEW_TEXTS = { refused: '无法打开此地址' }

export function decodeOnce(text) {
  const value = String(text ?? '')
  try {
    return decodeURIComponent(value)
  } catch {
    return value
  }
}

// An address handed over in a page query. The page stack already gives
// query values decoded, so an address that reads as one (a scheme or a
// leading "/") is taken as it is: decoding it again would turn its own
// escapes ("%26", "%25") into other characters. An address that is still
// encoded (passed encoded twice) is decoded once.
export function decodeAddressOnce(text) {
  const value = String(text ?? '')
  return /^([a-z][a-z0-9+.-]*:|\/)/i.test(value) ? value : decodeOnce(value)
}

// Adds the share attribution id unless the address already carries one.
export function withShareHistoryId(address, shareId) {
  const url = String(address ?? '')
  const id = shareId === undefined || shareId === null ? '' : String(shareId).trim()
  if (!id || url.includes('share_history_id=')) return url
  return `${url}${url.includes('?') ? '&' : '?'}share_history_id=${encodeURIComponent(id)}`
}

export function readStoredShareId(storage = platform) {
  const value = storage.getStorageSync(STORAGE_KEYS.shareHistoryId())
  return value === undefined || value === null ? '' : String(value).trim()
}

const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' }

function fromCodePoint(code, original) {
  if (!Number.isFinite(code) || code < 0 || code > 0x10ffff) return original
  try {
    return String.fromCodePoint(code)
  } catch {
    return original
  }
}

// The few character references a title holds; others stay as written.
export function decodeHtmlEntities(text) {
  return String(text ?? '').replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);/g, (whole, body) => {
    if (body[0] === '#') {
      const hex = body[1] === 'x' || body[1] === 'X'
      return fromCodePoint(Number.parseInt(body.slice(hex ? 2 : 1), hex ? 16 : 10), whole)
    }
    return Object.prototype.hasOwnProperty.call(NAMED, body) ? NAMED[body] : whole
  })
}

// The first <title> element's text, decoded and with its white space folded;
// "" when the document has none.
export function extractDocumentTitle(html) {
  const match = /<title(?:\s[^>]*)?>([\s\S]*?)<\/title\s*>/i.exec(String(html ?? ''))
  if (!match) return ''
  return decodeHtmlEntities(match[1]).replace(/\s+/g, ' ').trim()
}

export const isHttpAddress = (url) => /^https?:\/\//i.test(String(url ?? ''))

// The address the page may frame, as the browser itself reads it (URL trims
// blanks and controls around it and drops tabs and line breaks inside, as
// the frame would), serialised so that what was checked is what is loaded;
// '' for anything else. A frame shows only web pages: a "javascript:"
// address would run as the client itself (with its bridge and session),
// "data:", "blob:", "about:" and the client's own origin would share it or
// stand in for it; a relative or scheme-relative address is not a web
// address anyone gave.
export function frameableAddress(address, ownOrigin = globalThis.location?.origin) {
  let url
  try {
    url = new URL(String(address ?? ''))
  } catch {
    return ''
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return ''
  if (ownOrigin && url.origin === ownOrigin) return ''
  return url.href
}

// Fetches the document and gives its title ("" when none or not readable).
export async function loadH5WebviewTitle(url, { request = fetchDocument, log = platform.log } = {}) {
  if (!isHttpAddress(url)) return ''
  try {
    const response = await request({ url, method: 'GET' })
    const body = response?.data
    return typeof body === 'string' ? extractDocumentTitle(body) : ''
  } catch {
    log('load H5 webview title failed; check CORS policy')
    return ''
  }
}

const NAVIGATION = { navigateTo, navigateBack, switchTab, reLaunch, redirectTo }
const PAGE_ROUTES = new Set(PAGE_TABLE.map((row) => row.route))

// A page address a framed document may open: one of the client's own pages
// ("/pages/…/index", with or without a query), never another scheme, host
// or a path outside the page table. The webview page it may name checks its
// own address again when it opens.
export function isOwnPageAddress(url, routes = PAGE_ROUTES) {
  if (typeof url !== 'string') return false
  const path = url.split('?')[0]
  return routes.has(path)
}

// The arguments a framed document's request may carry: navigateBack takes
// no address; the others only one of the client's pages.
function frameNavigationArg(name, arg) {
  const record = arg && typeof arg === 'object' ? arg : {}
  if (name === 'navigateBack') return record.delta === undefined ? {} : { delta: record.delta }
  return isOwnPageAddress(record.url) ? { url: record.url } : null
}

// A navigation request posted by the embedded document. Only messages from
// the frame's own window count, and only to the client's own pages;
// anything else is ignored. Gives true when a navigation was started.
export function handleFrameMessage(event, frameWindow, navigation = NAVIGATION) {
  if (!event || !frameWindow || event.source !== frameWindow) return false
  let message = event.data
  if (typeof message === 'string') {
    try {
      message = JSON.parse(message)
    } catch {
      return false
    }
  }
  if (!message || typeof message !== 'object' || message.type !== 'WEB_INVOKE_APPSERVICE') return false
  const { name, arg } = message.data || {}
  if (!Object.prototype.hasOwnProperty.call(navigation, name)) return false
  const options = frameNavigationArg(name, arg)
  if (!options) {
    platform.log('[webview] a framed page asked for an address that is not a page of the client', name)
    return false
  }
  Promise.resolve()
    .then(() => navigation[name](options))
    .catch((error) => platform.log('[webview] navigation failed', name, error))
  return true
}
