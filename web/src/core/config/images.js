// The addresses images are loaded under: pictures elsewhere on the web go
// through the relay's image route, addresses of the service's own are made
// whole; and the images of the service's rich text.
import { ownResource } from '../../framework/sanitize.js'
import { clientConfig, RELAY_ORIGIN } from './service.js'

const RELAY_IMAGE_ROUTE = `${RELAY_ORIGIN}/proxy/image?url=`
// The relay accepts only a lower-case "http://" in front; the scheme itself
// is case-insensitive, so "HTTP://" and "Https://" are written anew.
const throughRelay = (address) => RELAY_IMAGE_ROUTE + encodeURIComponent(address.replace(/^https?:\/\//i, 'http://'))

const isLoopbackHttp = (url) => /^http:\/\/(127\.0\.0\.1|localhost)(?=[:/?#]|$)/i.test(url)

// The address under which an image is loaded.
export function imageAddress(url, base = clientConfig.root.image) {
  const address = String(url ?? '').trim()
  if (!address) return ''
  if (/^https?:\/\//i.test(address) && !address.includes('127.0.0.1') && !address.includes('localhost')) {
    return throughRelay(address)
  }
  if (/^(data|blob|file|wxfile):/i.test(address)) return address
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address)
  if (scheme && !/^https?$/i.test(scheme[1])) return address
  if (/^https:\/\//i.test(address)) return address
  if (/^http:\/\//i.test(address)) return isLoopbackHttp(address) ? address : address.replace(/^http:\/\//i, 'https://')
  if (address.startsWith('//')) return `https:${address}`
  const trimmedBase = String(base ?? '').replace(/\/+$/, '')
  if (!trimmedBase) return address
  const useBase = /^http:\/\//i.test(trimmedBase) && !isLoopbackHttp(trimmedBase) ? trimmedBase.replace(/^http:\/\//i, 'https://') : trimmedBase
  if (address.startsWith('/')) return useBase + address
  return `${useBase}/${address.replace(/^\.\//, '').replace(/^\//, '')}`
}

// Pictures at the addresses the client itself is configured with (the
// relay, its image base, the service's web origin): the relay's image
// route, or a path that ends in a picture's extension.
const PICTURE_PATH = /\.(png|jpe?g|gif|webp|bmp|svg)$/i
function originOf(address) {
  try {
    return new URL(address).origin
  } catch {
    return ''
  }
}
function isOwnPicture(url, origins) {
  if (!origins.includes(url.origin)) return false
  return (url.origin === RELAY_ORIGIN && url.pathname === '/proxy/image') || PICTURE_PATH.test(url.pathname)
}

// Where a resource named inside rich text (a picture, a video, an SVG image;
// another learner's text included) is loaded from, or '' when it may not be
// loaded: the page's own resources, embedded pictures and pictures at the
// client's own addresses as they are; any other web address only through
// the relay's image route, whose allow-list decides; nothing else.
export function richResourceAddress(value, { page = globalThis.location?.href, own = [clientConfig.root.image, clientConfig.root.domain] } = {}) {
  const kept = ownResource(value, page)
  if (kept) return kept
  let url
  try {
    url = new URL(String(value ?? '').trim(), page)
  } catch {
    return ''
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return ''
  if (isOwnPicture(url, [RELAY_ORIGIN, ...own.map(originOf)])) return url.href
  return throughRelay(url.href)
}

// An image tag, its quoted attribute values read whole (a ">" inside one
// does not end the tag), and one attribute inside it.
const IMG_TAG = /<img\b((?:[^>"']|"[^"]*"|'[^']*')*)>/gi
const ATTRIBUTE = /(\s+)([^\s"'>/=]+)(?:(\s*=\s*)("[^"]*"|'[^']*'|[^\s"'>]+))?/g

// Prepares every image tag of rich text: relayed source, a class, lazy
// loading and asynchronous decoding. Attributes are walked one by one, so
// that text inside another attribute's value is never taken for one.
export function prepareRichImages(html, className = 'rich-img') {
  if (html === undefined || html === null || html === '') return ''
  return String(html).replace(IMG_TAG, (whole, attrsText) => {
    const selfClosed = /\/\s*$/.test(attrsText)
    const names = new Set()
    let attrs = attrsText.replace(/\s*\/\s*$/, '').replace(ATTRIBUTE, (match, lead, name, eq, value) => {
      const lower = name.toLowerCase()
      const first = !names.has(lower)
      names.add(lower)
      const quote = value && (value[0] === '"' || value[0] === "'") ? value[0] : ''
      if (!first || !quote) return match
      const inner = value.slice(1, -1)
      if (lower === 'src') return `${lead}${name}${eq}${quote}${imageAddress(inner) || inner}${quote}`
      if (lower === 'class') {
        names.add('quoted class')
        if (inner.split(/\s+/).includes(className)) return match
        return `${lead}${name}${eq}${quote}${inner.trim() ? `${inner} ${className}` : className}${quote}`
      }
      return match
    })
    if (!names.has('quoted class')) attrs += ` class="${className}"`
    if (!names.has('loading')) attrs += ' loading="lazy"'
    if (!names.has('decoding')) attrs += ' decoding="async"'
    return `<img${attrs}${selfClosed ? ' />' : '>'}`
  })
}
