import DOMPurify from 'dompurify'

// Rich text comes from the service and from other learners' comments, and
// the page that shows it holds the host bridge: nothing in it may run, and
// nothing in it may make the page fetch from an address of the writer's
// choosing. DOMPurify drops scripts, event handlers and javascript:
// addresses; we also drop elements that could restyle or replace the page,
// make links inert (the rich-text view reports taps on them instead of
// following them), send every resource the text asks for (a picture, a
// video, an SVG image) through the resource rule, and drop the style
// declarations and attributes that would fetch something (url(),
// image-set() and their kin).
const FORBID_TAGS = ['script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'form', 'base', 'meta', 'link', 'template']

// Attributes whose value the browser loads by itself.
// (The image viewer loads data-preview-url and data-src on a tap.)
const RESOURCE_ATTRIBUTES = ['src', 'poster', 'background', 'lowsrc', 'dynsrc', 'href', 'xlink:href', 'data-preview-url', 'data-src']
// Attributes that load something and have no use in shown text.
const DROPPED_ATTRIBUTES = ['srcset', 'ping', 'action', 'formaction', 'data', 'codebase', 'archive', 'manifest']
// CSS that fetches: url() and the functions that take an address or a
// picture, the old binding and behaviour properties, imports.
const FETCHING_CSS = /(?:url|image|image-set|cross-fade|element|src|attr|paint|expression)\s*\(|@import|behavior\s*:|binding\s*:/i

// CSS text as the CSS parser reads it: comments gone, escapes decoded
// ("\75 rl(" is "url(").
function cssMeaning(text) {
  return String(text)
    .replace(/\/\*[\s\S]*?(\*\/|$)/g, '')
    .replace(/\\([0-9a-f]{1,6})\s?/gi, (_, hex) => String.fromCodePoint(Math.min(Number.parseInt(hex, 16) || 0xfffd, 0x10ffff)))
    .replace(/\\(.)/g, '$1')
}
const fetchesInCss = (text) => FETCHING_CSS.test(cssMeaning(text))

// The page's own resources and embedded pictures; '' for anything else.
export function ownResource(address, page = globalThis.location?.href) {
  const text = String(address ?? '').trim()
  if (!text) return ''
  if (/^data:image\//i.test(text)) return text
  try {
    const url = new URL(text, page)
    const here = new URL(page)
    return url.protocol === here.protocol && url.host === here.host ? text : ''
  } catch {
    return ''
  }
}

let resourceRule = ownResource

// `rule(address)` gives the address a resource of rich text is loaded from,
// or '' to drop it; the client installs its own at launch. Without one,
// only the page's own resources and embedded pictures are loaded.
export function setRichResourceRule(rule) {
  resourceRule = typeof rule === 'function' ? rule : ownResource
}

// The declarations that fetch go; the rest of the style stays. What the
// CSS parser cannot tell (or a parser that keeps an escaped url()) loses
// the whole attribute.
function cleanStyle(node) {
  const style = node.style
  if (style && typeof style.getPropertyValue === 'function') {
    for (const name of Array.from(style)) {
      if (fetchesInCss(style.getPropertyValue(name))) style.removeProperty(name)
    }
  }
  const left = node.getAttribute('style') || ''
  if (!left.trim() || fetchesInCss(left)) node.removeAttribute('style')
}

function cleanAttributes(node) {
  if (node.hasAttribute('style')) cleanStyle(node)
  const isLink = String(node.localName || '').toLowerCase() === 'a'
  for (const { name, value } of Array.from(node.attributes || [])) {
    const lower = name.toLowerCase()
    if (lower === 'style') continue
    if (DROPPED_ATTRIBUTES.includes(lower)) node.removeAttribute(name)
    else if (isLink && (lower === 'href' || lower === 'xlink:href')) continue
    else if (RESOURCE_ATTRIBUTES.includes(lower)) {
      const address = resourceRule(value)
      if (address) node.setAttribute(name, address)
      else node.removeAttribute(name)
    } else if (fetchesInCss(value)) node.removeAttribute(name) // fill="url(…)", filter="url(…)"
  }
  const href = isLink && (node.getAttribute('href') || node.getAttribute('xlink:href'))
  if (href) {
    node.setAttribute('data-href', href)
    node.setAttribute('rel', 'noopener noreferrer')
    node.removeAttribute('target')
  }
}

let purifier = null

function getPurifier() {
  if (purifier) return purifier
  purifier = DOMPurify(globalThis.window)
  purifier.addHook('afterSanitizeAttributes', cleanAttributes)
  return purifier
}

function escapeText(text) {
  return text.replace(/[&<>"']/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[ch])
}

export function sanitizeHtml(html) {
  if (html === undefined || html === null || html === '') return ''
  const purify = getPurifier()
  // DOMPurify hands its input back untouched where it cannot parse HTML;
  // show such content as text rather than as markup.
  if (!purify.isSupported) return escapeText(String(html))
  const clean = purify.sanitize(String(html), {
    FORBID_TAGS,
    FORBID_ATTR: ['srcdoc', 'formaction'],
    ALLOW_DATA_ATTR: false,
    // a picture's larger version and a lazy source, for the image viewer
    ADD_ATTR: ['data-href', 'data-preview-url', 'data-src'],
  })
  // A second line of defence against a DOM that parses differently from a
  // browser: anything that still looks active is shown as text.
  if (STILL_ACTIVE.test(clean)) return escapeText(String(html))
  return clean
}

const STILL_ACTIVE = /<\s*\/?\s*(script|iframe|object|embed|style|base|meta|link)\b|<[^>]*\son[a-z]+\s*=|<[^>]*(javascript|vbscript)\s*:/i
