// Elements that act as buttons without being <button>s (a card, a row, a
// tick carrying role="button" and tabindex="0") answer the keyboard the way
// a button does: Enter and Space click them. One listener on the document,
// in the capture phase, so that a page's own Enter handler on the same
// element does not run a second time.
const ROLES = ['button', 'checkbox', 'radio', 'switch', 'tab', 'menuitem', 'option', 'link']
const SELECTOR = ROLES.map((role) => `[role="${role}"]`).join(', ')
// native controls do this themselves
const NATIVE = 'button, a[href], input, select, textarea, summary'

export function keyboardTarget(event) {
  if (event.key !== 'Enter' && event.key !== ' ') return null
  if (event.altKey || event.ctrlKey || event.metaKey || event.repeat || event.isComposing) return null
  const element = event.target
  if (!element || typeof element.matches !== 'function') return null
  if (!element.matches(SELECTOR) || element.matches(NATIVE)) return null
  if (element.getAttribute('aria-disabled') === 'true') return null
  return element
}

function onKeydown(event) {
  const element = keyboardTarget(event)
  if (!element) return
  event.preventDefault()
  event.stopPropagation()
  element.click()
}

export function installKeyboardActivation(root = globalThis.document) {
  if (!root) return () => {}
  root.addEventListener('keydown', onKeydown, true)
  return () => root.removeEventListener('keydown', onKeydown, true)
}

// Elements where typing is text, not a command: keys that turn pages or
// answer questions leave them alone.
export function isTextEntry(element) {
  if (!element || typeof element !== 'object') return false
  const tag = String(element.tagName || '').toUpperCase()
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true
  if (element.isContentEditable || element.getAttribute?.('contenteditable') === 'true') return true
  if (tag !== 'INPUT') return false
  const type = String(element.type || element.getAttribute?.('type') || 'text').toLowerCase()
  return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'image', 'color', 'file'].includes(type)
}
