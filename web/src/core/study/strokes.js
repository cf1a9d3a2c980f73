// The draft pad's strokes as plain data: a stroke is a list of points in
// canvas coordinates; what was taken back waits in `undone` for "恢复" until
// a new stroke begins. Every operation returns a new history.

export const emptyHistory = () => ({ strokes: [], undone: [] })

// A point relative to the canvas (screen coordinates minus the canvas's
// position when the input gave no canvas coordinates), clamped to it.
export function canvasPoint(input, canvas) {
  const rect = canvas || {}
  const width = Math.max(1, Number(rect.width) || 1)
  const height = Math.max(1, Number(rect.height) || 1)
  let x
  let y
  if (Number.isFinite(input?.offsetX) && Number.isFinite(input?.offsetY)) {
    x = input.offsetX
    y = input.offsetY
  } else {
    x = (Number(input?.clientX) || 0) - (Number(rect.left) || 0)
    y = (Number(input?.clientY) || 0) - (Number(rect.top) || 0)
  }
  return { x: Math.min(width, Math.max(0, x)), y: Math.min(height, Math.max(0, y)) }
}

export function beginStroke(history, point) {
  return { strokes: [...history.strokes, [point]], undone: [] }
}

export function extendStroke(history, point) {
  if (history.strokes.length === 0) return history
  const strokes = history.strokes.slice()
  strokes[strokes.length - 1] = [...strokes[strokes.length - 1], point]
  return { ...history, strokes }
}

export function undoStroke(history) {
  if (history.strokes.length === 0) return history
  return { strokes: history.strokes.slice(0, -1), undone: [...history.undone, history.strokes.at(-1)] }
}

export function redoStroke(history) {
  if (history.undone.length === 0) return history
  return { strokes: [...history.strokes, history.undone.at(-1)], undone: history.undone.slice(0, -1) }
}

// "清空" removes every stroke: the pad is as new.
export function clearStrokes() {
  return emptyHistory()
}

export const STROKE_STYLE = Object.freeze({ width: 3, dotRadius: 1.5 })

// Draws the whole pad on a 2D context whose units are canvas pixels (the
// caller scales it for the device's pixel ratio). A one-point stroke is a dot.
export function drawStrokes(ctx, strokes, { width, height, color }) {
  ctx.clearRect(0, 0, width, height)
  ctx.strokeStyle = color
  ctx.fillStyle = color
  ctx.lineWidth = STROKE_STYLE.width
  ctx.lineCap = 'round'
  ctx.lineJoin = 'round'
  for (const stroke of strokes) {
    if (stroke.length === 0) continue
    if (stroke.length === 1) {
      ctx.beginPath()
      ctx.arc(stroke[0].x, stroke[0].y, STROKE_STYLE.dotRadius, 0, Math.PI * 2)
      ctx.fill()
      continue
    }
    ctx.beginPath()
    ctx.moveTo(stroke[0].x, stroke[0].y)
    for (const p of stroke.slice(1)) ctx.lineTo(p.x, p.y)
    ctx.stroke()
  }
}
