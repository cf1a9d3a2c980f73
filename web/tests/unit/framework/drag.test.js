import { describe, expect, it, vi } from 'vitest'
import { DRAG_SLOP, createDragTracker, isDrag, pageTurn, pullHeight, pullTriggered } from '../../../src/framework/drag.js'

describe('drag thresholds', () => {
  it.each([
    // dy, max, height
    [-30, 80, 0],
    [0, 80, 0],
    [40, 80, 20],
    [200, 80, 80],
    [100, 70, 50],
  ])('a pull of %i px (max %i) is %i px high', (dy, max, height) => {
    expect(pullHeight(dy, max)).toBe(height)
  })

  it.each([
    [44.9, 45, false],
    [45, 45, true],
    [70, 45, true],
  ])('a pull %f px high against %i triggers: %s', (height, trigger, expected) => {
    expect(pullTriggered(height, trigger)).toBe(expected)
  })

  it.each([
    [0, 0, false],
    [DRAG_SLOP - 1, DRAG_SLOP - 1, false],
    [-DRAG_SLOP, 0, true],
    [0, DRAG_SLOP, true],
  ])('a shift of (%i, %i) is a drag: %s', (dx, dy, expected) => {
    expect(isDrag(dx, dy)).toBe(expected)
  })

  it.each([
    // dx, dy, width, turn
    [-81, 0, 400, 1],
    [-80, 0, 400, 0],
    [81, 10, 400, -1],
    [-150, 160, 400, 0], // more vertical than sideways
    [-150, 0, 0, 0], // no width measured
    [30, 0, 100, -1],
  ])('a drag of (%i, %i) over %i px turns %i', (dx, dy, width, turn) => {
    expect(pageTurn(dx, dy, width)).toBe(turn)
  })
})

describe('drag tracker', () => {
  const pointer = (x, y, extra = {}) => ({ clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse', button: 0, ...extra })

  it('reports the shift since the press and ends once', () => {
    const onMove = vi.fn()
    const onEnd = vi.fn()
    const target = { setPointerCapture: vi.fn() }
    const drag = createDragTracker({ onMove, onEnd })
    drag.down({ ...pointer(100, 100), currentTarget: target })
    drag.move(pointer(102, 101))
    expect(target.setPointerCapture).not.toHaveBeenCalled()
    drag.move(pointer(60, 110))
    expect(target.setPointerCapture).toHaveBeenCalledWith(1)
    expect(onMove).toHaveBeenLastCalledWith(expect.objectContaining({ dx: -40, dy: 10, dragged: true, pointerType: 'mouse' }))
    drag.up(pointer(60, 110))
    drag.up(pointer(60, 110))
    expect(onEnd).toHaveBeenCalledTimes(1)
    expect(onEnd).toHaveBeenCalledWith(expect.objectContaining({ dx: -40, dy: 10, dragged: true, cancelled: false }))
  })

  it('ignores refused presses, other buttons and other pointers', () => {
    const onEnd = vi.fn()
    let allowed = false
    const drag = createDragTracker({ canStart: () => allowed, onEnd })
    drag.down(pointer(0, 0))
    expect(drag.active).toBe(false)
    allowed = true
    drag.down(pointer(0, 0, { button: 2 }))
    expect(drag.active).toBe(false)
    drag.down(pointer(0, 0))
    drag.move(pointer(50, 0, { pointerId: 2 }))
    drag.up(pointer(50, 0))
    expect(onEnd).toHaveBeenCalledWith(expect.objectContaining({ dx: 0, dragged: false }))
  })

  it('leaving ends a tap but not a captured drag', () => {
    const onEnd = vi.fn()
    const drag = createDragTracker({ onEnd })
    drag.down(pointer(0, 0))
    drag.leave(pointer(0, 0))
    expect(onEnd).toHaveBeenLastCalledWith(expect.objectContaining({ cancelled: true }))
    drag.down(pointer(0, 0))
    drag.move(pointer(0, 40))
    drag.leave(pointer(0, 40))
    expect(drag.active).toBe(true)
    drag.cancel(pointer(0, 40))
    expect(onEnd).toHaveBeenLastCalledWith(expect.objectContaining({ dy: 40, cancelled: true }))
  })
})
