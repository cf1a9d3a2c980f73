// What the statistics page draws from the journal's figures: the headline
// numbers, the chart data (uPlot's column arrays) and the chapter rows.

const percent = (rate) => `${(rate * 100).toFixed(2)}%`

export function statsView(figures) {
  if (!figures) return { empty: true, streak: 0, total: 0, accuracy: '--', dueToday: 0, chapters: [] }
  const { history, forecast } = figures
  const right = history.right.reduce((a, b) => a + b, 0)
  const total = figures.total
  return {
    empty: total === 0 && forecast.due.every((n) => n === 0),
    streak: figures.streak,
    total,
    accuracy: total > 0 ? percent(right / total) : '--',
    dueToday: forecast.due[0],
    chapters: figures.chapters.map((row) => ({
      name: row.name,
      text: `${row.right}/${row.total}`,
      rate: percent(row.rate),
      width: `${Math.round(row.rate * 100)}%`,
    })),
  }
}

// [x, series...] for uPlot, x being the day's position.
export const historyColumns = (figures) => [figures.history.labels.map((_, i) => i), figures.history.right, figures.history.wrong]
export const forecastColumns = (figures) => [figures.forecast.labels.map((_, i) => i), figures.forecast.due]

// uPlot's options for a bar chart of `labels` in `el`, with the colours of
// the tokens `token(name)` reads.
export function barChart(uPlot, el, { labels, series, height }, token) {
  const bars = uPlot.paths.bars
  const width = Math.max(240, el.clientWidth)
  const axisStroke = token('--k-text-soft')
  const grid = { stroke: token('--k-line'), width: 1 }
  const ticks = { show: false }
  return {
    width,
    height,
    legend: { show: false },
    cursor: { show: false },
    scales: { x: { time: false, range: [-0.5, labels.length - 0.5] }, y: { range: (_, min, max) => [0, Math.max(4, max)] } },
    axes: [
      { stroke: axisStroke, grid: { show: false }, ticks, values: (_, splits) => splits.map((i) => labels[i] ?? ''), space: 36 },
      { stroke: axisStroke, grid, ticks, size: 36 },
    ],
    series: [
      {},
      ...series.map((s, i) => ({
        label: s.label,
        fill: token(s.colour),
        stroke: token(s.colour),
        width: 0,
        paths: bars({ size: [series.length > 1 ? 0.4 : 0.6, 40], align: series.length > 1 ? (i === 0 ? -1 : 1) : 0 }),
        points: { show: false },
      })),
    ],
  }
}

// The page's two charts drawn into their elements: the charts, to destroy
// when they are drawn again.
export function drawCharts(uPlot, figures, { history, forecast }, token) {
  const historySeries = [
    { label: '答对', colour: '--k-right' },
    { label: '答错', colour: '--k-wrong' },
  ]
  return [
    new uPlot(barChart(uPlot, history, { labels: figures.history.labels, series: historySeries, height: 200 }, token), historyColumns(figures), history),
    new uPlot(
      barChart(uPlot, forecast, { labels: figures.forecast.labels, series: [{ label: '待复习', colour: '--k-accent' }], height: 160 }, token),
      forecastColumns(figures),
      forecast,
    ),
  ]
}
