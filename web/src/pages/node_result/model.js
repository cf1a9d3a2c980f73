// The rate page: the learner's accuracy against the previous one, a circular
// gauge and a small chart.

const num = (value, fallback = 0) => {
  const n = Number(value)
  return Number.isFinite(n) ? n : fallback
}
const truthy = (value) => value === true || (value !== false && value !== null && value !== undefined && value !== '' && Number(value) !== 0)

// The gauge's geometry in CSS pixels; the canvas is this size.
export const GAUGE = { size: 55, centre: 27.5, radius: 24.5, lineWidth: 5, from: [200, 100], to: [100, 200] }

export function rateView(body) {
  const b = body || {}
  const current = num(b.current_daily_exercise_rate)
  const last = num(b.last_daily_exercise_rate, -1)
  const hasLast = last !== -1
  const trend = !hasLast ? 'none' : current > last ? 'up' : current < last ? 'down' : 'level'
  // the higher rate's label on top; current on top when it rose or stayed level
  const labels = trend === 'down' ? ['上次正确率', '当前正确率'] : ['当前正确率', '上次正确率']
  const high = truthy(b.is_high_standard)
  const count = (value) => (value === undefined || value === null || value === '' ? 0 : value)
  return {
    current,
    last,
    hasLast,
    trend,
    labels,
    high,
    title: high ? '太棒了～' : '真可惜～',
    currentRaised: hasLast && current > last,
    tip: typeof b.rate_tip_text?.text_xcx_html === 'string' ? b.rate_tip_text.text_xcx_html : '',
    summary: `本次共${count(b.question_num)}题，答对${count(b.right_num)}题，答错${count(b.error_num)}题，未答${count(b.un_finish_num)}题`,
    guide: typeof b.examination_btn_guide_text === 'string' ? b.examination_btn_guide_text : '',
  }
}

// The arc: from the bottom of the circle (π/2) clockwise through rate/100 of
// the full circle; rates outside 0..100 are held at the ends.
export function gaugeArc(rate) {
  const share = Math.max(0, Math.min(100, num(rate))) / 100
  return { start: Math.PI / 2, end: Math.PI / 2 + share * 2 * Math.PI }
}

// Draws the gauge on a 2D context whose canvas is `ratio` times the CSS size,
// so the stroke stays sharp on a high-density screen.
export function drawGauge(ctx, rate, { ratio = 1, from, to }) {
  const { centre, radius, lineWidth, size } = GAUGE
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0)
  ctx.clearRect(0, 0, size, size)
  const { start, end } = gaugeArc(rate)
  if (end === start) return
  const gradient = ctx.createLinearGradient(GAUGE.from[0], GAUGE.from[1], GAUGE.to[0], GAUGE.to[1])
  gradient.addColorStop(0, from)
  gradient.addColorStop(1, to)
  ctx.beginPath()
  ctx.arc(centre, centre, radius, start, end, false)
  ctx.lineWidth = lineWidth
  ctx.lineCap = 'round'
  ctx.strokeStyle = gradient
  ctx.stroke()
}

// The in-app web page's address for "查看答案解析".
export function analysisAddress({ domain, analysisUrl, code, sid, highVersion }) {
  const path = String(analysisUrl ?? '')
    .split('app://')
    .join('touch/')
  return `${domain}${path}&code=${code}&sid=${sid}&is_high_version=${highVersion ? 1 : 0}`
}
