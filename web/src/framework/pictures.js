// Which picture a tap inside rich text opens in the image viewer, and the
// address it is loaded from.

const PICTURE_SCHEMES = /^(data:image\/|blob:|wxfile:|file:)/i
const PICTURE_PATH = /\.(png|jpe?g|gif|webp|bmp|svg|heic|heif)(?=$|[?#])/i
const KEPT_SCHEMES = /^(https?:|data:image\/|wxfile:|file:|blob:)/i

// A value looks like a picture by its scheme or by the extension its path
// ends in (before any "?" or "#").
export function looksLikePicture(value) {
  const text = String(value ?? '').trim()
  if (!text) return false
  return PICTURE_SCHEMES.test(text) || PICTURE_PATH.test(text)
}

const ATTRIBUTES = ['data-preview-url', 'src', 'data-src']

function ownPicture(element) {
  if (!element || typeof element.getAttribute !== 'function') return ''
  const isImg = String(element.tagName || '').toUpperCase() === 'IMG'
  for (const name of ATTRIBUTES) {
    const value = element.getAttribute(name)
    if (value && (isImg || looksLikePicture(value))) return value
  }
  const href = element.getAttribute('href') || element.getAttribute('data-href')
  return href && looksLikePicture(href) ? href : ''
}

// The picture of a tapped element: its own, else the first among its
// children (depth first), else the address the tap carried.
export function pictureAddressIn(element, carried = '') {
  const own = ownPicture(element)
  if (own) return own
  const stack = element?.children ? [...element.children].reverse() : []
  while (stack.length) {
    const node = stack.pop()
    const found = ownPicture(node)
    if (found) return found
    if (node.children) stack.push(...[...node.children].reverse())
  }
  return String(carried ?? '')
}

// "//host/a.png" gets https; absolute and local schemes stay; a path from
// the root gets the service's web origin in front; anything else stays.
export function normalizePictureAddress(address, domain = '') {
  const text = String(address ?? '').trim()
  if (!text) return ''
  if (text.startsWith('//')) return `https:${text}`
  if (KEPT_SCHEMES.test(text)) return text
  if (text.startsWith('/')) return `${String(domain ?? '').replace(/\/+$/, '')}${text}`
  return text
}
