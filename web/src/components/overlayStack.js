// What every open Popup and Drawer shares: which one is on top (drawn
// above the others; only it answers Escape and keeps focus), the page-scroll
// lock held while any is open, and the focusable elements of a panel.
import { overlayState } from '../framework/index.js'

const open = []
let locks = 0
const LOCK_ATTRIBUTE = 'data-k-scroll-locked'

// Popups are layered by the order they opened in, not by where they sit in
// the page, from just above BASE_LAYER; the page's own dialogs, sheets and
// toasts (z-index 900 and up) stay above them all.
const BASE_LAYER = 800

function restack() {
  open.forEach((overlay, i) => overlay.setLayer?.(BASE_LAYER + 1 + i))
}

// `overlay.setLayer(z)` is told its z-index whenever the stack changes.
export function pushOverlay(overlay) {
  open.push(overlay)
  restack()
}

export function removeOverlay(overlay) {
  const index = open.indexOf(overlay)
  if (index >= 0) open.splice(index, 1)
  restack()
}

// A dialog or action sheet of the page is open: it is above every popup and
// owns the keyboard and the focus.
export const pageDialogOpen = () => Boolean(overlayState.modal || overlayState.actionSheet)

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
