// What every open Popup and Drawer shares: which one is on top (only it
// answers Escape and keeps focus), the page-scroll lock held while any is
// open, and the focusable elements of a panel.

const open = []
let locks = 0
const LOCK_ATTRIBUTE = 'data-k-scroll-locked'

export function pushOverlay(overlay) {
  open.push(overlay)
}

export function removeOverlay(overlay) {
  const index = open.indexOf(overlay)
  if (index >= 0) open.splice(index, 1)
}

export function isTopOverlay(overlay) {
  return open.length > 0 && open[open.length - 1] === overlay
}

// The page's scroll containers stop scrolling while a popup is open (the
// rule lives in Popup.vue and keys on this attribute of the document).
export function lockPageScroll() {
  locks += 1
  if (locks === 1) document.documentElement.setAttribute(LOCK_ATTRIBUTE, '')
}

export function unlockPageScroll() {
  if (locks === 0) return
  locks -= 1
  if (locks === 0) document.documentElement.removeAttribute(LOCK_ATTRIBUTE)
}

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
  '[contenteditable="true"]',
].join(',')

export function focusableIn(root) {
  if (!root) return []
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => !el.closest('[inert]') && el.getAttribute('aria-hidden') !== 'true')
}
