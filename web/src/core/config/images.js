// The addresses images are loaded under: pictures elsewhere on the web go
// through the relay's image route, addresses of the service's own are made
// whole; and the images of the service's rich text.
import { clientConfig, RELAY_ORIGIN } from './service.js'

const RELAY_IMAGE_ROUTE = `${RELAY_ORIGIN}/proxy/image?url=`

const isLoopbackHttp = (url) => /^http:\/\/(127\.0\.0\.1|localhost)(?=[:/?#]|$)/i.test(url)

// The address under which an image is loaded.
export function imageAddress(url, base = clientConfig.root.image) {
  const address = String(url ?? '').trim()
  if (!address) return ''
  if (/^https?:\/\//i.test(address) && !address.includes('127.0.0.1') && !address.includes('localhost')) {
    // the relay accepts only a lower-case "http://" in front; the scheme
    // itself is case-insensitive, so "HTTP://" and "Https://" are written anew
    return RELAY_IMAGE_ROUTE + encodeURIComponent(address.replace(/^https?:\/\//i, 'http://'))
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
