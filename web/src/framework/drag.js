// Pointer drags, shared by the page's pull-down, ScrollArea and Pager.
// One tracker follows one pointer (touch, mouse or pen) from press to
// release and reports its shift; the rules that turn a shift into a pull or
// a page turn are small pure functions, tested on their own.

// Below this shift (px, either axis) a press is still a tap, not a drag.
export const DRAG_SLOP = 6
// A pull moves the content by half the finger's travel and asks for a
// refresh once it is this high (px).
export const PULL_RESISTANCE = 0.5
export const PULL_TRIGGER = 45

// The visible pull height for a downward shift `dy`: half of it, never
// negative, at most `max`.
export function pullHeight(dy, max) {
  if (!(dy > 0)) return 0
  return Math.min(dy * PULL_RESISTANCE, max)
}

// A pull asks for a refresh once its visible height reaches `trigger`.
export function pullTriggered(height, trigger = PULL_TRIGGER) {
  return height >= trigger
}

// True once a shift has left the tap zone.
export function isDrag(dx, dy, slop = DRAG_SLOP) {
  return Math.abs(dx) >= slop || Math.abs(dy) >= slop
}

// Page turn for a released horizontal drag over a slide `width` wide:
// +1 (next) for a drag to the left over `ratio` of the width, -1 (previous)
// to the right, 0 otherwise or when the drag was more vertical than
// horizontal.
export const TURN_RATIO = 0.2
export function pageTurn(dx, dy, width, ratio = TURN_RATIO) {
  if (!(width > 0) || Math.abs(dx) <= Math.abs(dy)) return 0
  const moved = dx / width
  if (moved < -ratio) return 1
  if (moved > ratio) return -1
  return 0
}

// Follows one pointer. `canStart(event)` may refuse a press (e.g. the list
// is not scrolled to its top); `onMove({ dx, dy, event })` runs for every
// move after the press and `onEnd({ dx, dy, dragged, pointerType, cancelled })`
// once at release, cancel or when the pointer leaves without capture.
// The pointer is captured only once the shift leaves the tap zone, so a
// plain tap still reaches the element under it as a click.
export function createDragTracker({ canStart = () => true, onStart, onMove, onEnd } = {}) {
  let start = null

  function down(event) {
    if (start || (event.button !== undefined && event.button > 0)) return
    if (!canStart(event)) return
    start = {
      x: event.clientX ?? 0,
      y: event.clientY ?? 0,
      id: event.pointerId,
      type: event.pointerType || 'mouse',
      target: event.currentTarget,
      dragged: false,
      dx: 0,
      dy: 0,
    }
    onStart?.({ pointerType: start.type, event })
  }

  function move(event) {
    if (!start || (start.id !== undefined && event.pointerId !== undefined && event.pointerId !== start.id)) return
    start.dx = (event.clientX ?? start.x) - start.x
    start.dy = (event.clientY ?? start.y) - start.y
    if (!start.dragged && isDrag(start.dx, start.dy)) {
      start.dragged = true
      try {
        if (start.id !== undefined) start.target?.setPointerCapture?.(start.id)
      } catch {
        // a pointer that is already gone cannot be captured; the drag goes on
      }
    }
    onMove?.({ dx: start.dx, dy: start.dy, dragged: start.dragged, pointerType: start.type, event })
  }

  function finish(event, cancelled) {
    if (!start) return
    const done = start
    start = null
    onEnd?.({ dx: done.dx, dy: done.dy, dragged: done.dragged, pointerType: done.type, cancelled, event })
  }

  const up = (event) => finish(event, false)
  const cancel = (event) => finish(event, true)
  // leaving the element ends a drag only while the pointer is not captured
  const leave = (event) => {
    if (start && !start.dragged) finish(event, true)
  }
  return {
    down,
    move,
    up,
    cancel,
    leave,
    // for v-on="tracker.handlers" on the dragged element
    handlers: { pointerdown: down, pointermove: move, pointerup: up, pointercancel: cancel, pointerleave: leave },
    get active() {
      return start !== null
    },
    get dragged() {
      return Boolean(start?.dragged)
    },
  }
}
