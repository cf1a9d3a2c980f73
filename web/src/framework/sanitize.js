import DOMPurify from 'dompurify'

// Rich text comes from the service and from other learners' comments, and
// the page that shows it holds the host bridge: nothing in it may run.
// DOMPurify drops scripts, event handlers and javascript: addresses; we also
// drop elements that could restyle or replace the page, and make links inert
// (the rich-text view reports taps on them instead of following them).
const FORBID_TAGS = ['script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'form', 'base', 'meta', 'link', 'template']

let purifier = null

function getPurifier() {
  if (purifier) return purifier
  purifier = DOMPurify(globalThis.window)
  purifier.addHook('afterSanitizeAttributes', (node) => {
    if (node.tagName === 'A' && node.hasAttribute('href')) {
      node.setAttribute('data-href', node.getAttribute('href'))
      node.setAttribute('rel', 'noopener noreferrer')
      node.removeAttribute('target')
    }
  })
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
