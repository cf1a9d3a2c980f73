import { describe, expect, it, vi } from 'vitest'
import { beginStroke, canvasPoint, clearStrokes, drawStrokes, emptyHistory, extendStroke, redoStroke, undoStroke } from '../../../../src/core/study/strokes.js'

const p = (x, y) => ({ x, y })
const draw = (h, ...points) => points.slice(1).reduce((acc, pt) => extendStroke(acc, pt), beginStroke(h, points[0]))
const two = () => draw(draw(emptyHistory(), p(1, 1), p(2, 2)), p(5, 5))

describe('draft pad history', () => {
  it.each([
    ['two strokes', (h) => h, [[p(1, 1), p(2, 2)], [p(5, 5)]], 0],
    ['undo once', (h) => undoStroke(h), [[p(1, 1), p(2, 2)]], 1],
    ['undo twice empties the pad', (h) => undoStroke(undoStroke(h)), [], 2],
    ['undo twice then redo brings back the first stroke', (h) => redoStroke(undoStroke(undoStroke(h))), [[p(1, 1), p(2, 2)]], 1],
    ['undo three times does nothing more', (h) => undoStroke(undoStroke(undoStroke(h))), [], 2],
    ['redo with nothing taken back does nothing', (h) => redoStroke(h), [[p(1, 1), p(2, 2)], [p(5, 5)]], 0],
    ['a new stroke forgets what was taken back', (h) => beginStroke(undoStroke(h), p(9, 9)), [[p(1, 1), p(2, 2)], [p(9, 9)]], 0],
    ['clear removes every stroke', (h) => clearStrokes(undoStroke(h)), [], 0],
  ])('%s', (_, op, strokes, undone) => {
    const h = op(two())
    expect(h.strokes).toEqual(strokes)
    expect(h.undone).toHaveLength(undone)
  })

  it('points extend nothing before a stroke began', () => {
    expect(extendStroke(emptyHistory(), p(1, 1))).toEqual(emptyHistory())
  })
})

describe('points on the canvas', () => {
  const canvas = { left: 100, top: 50, width: 300, height: 200 }
  it.each([
    ['canvas coordinates win', { offsetX: 10, offsetY: 20, clientX: 999, clientY: 999 }, p(10, 20)],
    ['screen coordinates minus the position', { clientX: 130, clientY: 60 }, p(30, 10)],
    ['clamped left and top', { clientX: 90, clientY: 0 }, p(0, 0)],
    ['clamped right and bottom', { clientX: 900, clientY: 900 }, p(300, 200)],
  ])('%s', (_, input, expected) => expect(canvasPoint(input, canvas)).toEqual(expected))

  it('a canvas of no size is at least 1 px each way', () => {
    expect(canvasPoint({ clientX: 50, clientY: 50 }, { left: 0, top: 0, width: 0, height: 0 })).toEqual(p(1, 1))
  })
})

describe('drawing', () => {
  it('clears, draws lines for strokes and a dot for a single point', () => {
    const ctx = { clearRect: vi.fn(), beginPath: vi.fn(), moveTo: vi.fn(), lineTo: vi.fn(), stroke: vi.fn(), arc: vi.fn(), fill: vi.fn() }
    drawStrokes(ctx, two().strokes, { width: 300, height: 200, color: 'red' })
    expect(ctx.clearRect).toHaveBeenCalledWith(0, 0, 300, 200)
    expect(ctx.moveTo).toHaveBeenCalledWith(1, 1)
    expect(ctx.lineTo).toHaveBeenCalledWith(2, 2)
    expect(ctx.arc).toHaveBeenCalledWith(5, 5, 1.5, 0, Math.PI * 2)
    expect(ctx.stroke).toHaveBeenCalledTimes(1)
    expect(ctx.fill).toHaveBeenCalledTimes(1)
    expect(ctx).toMatchObject({ lineWidth: 3, lineCap: 'round', lineJoin: 'round', strokeStyle: 'red' })
  })
})
