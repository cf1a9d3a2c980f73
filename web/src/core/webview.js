// The in-app web page's logic: the address it shows, the title it reads from
// the embedded document, and the navigation messages it accepts from the frame.
import { platform } from '../framework/platform/index.js'
import { navigateBack, navigateTo, redirectTo, reLaunch, switchTab } from '../framework/index.js'
import { STORAGE_KEYS } from './sessionStore.js'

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

// Fetches the document and gives its title ("" when none or not readable).
export async function loadH5WebviewTitle(url, { request = platform.request, log = platform.log } = {}) {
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

// A navigation request posted by the embedded document. Only messages from
// the frame's own window count; anything else is ignored. Gives true when a
// navigation was started.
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
  Promise.resolve()
    .then(() => navigation[name](arg && typeof arg === 'object' ? arg : {}))
    .catch((error) => platform.log('[webview] navigation failed', name, error))
  return true
}
