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
