// The statistics page's figures, gathered in one pass over the answers and
// one over the schedules: answers per day for 30 days (right and wrong),
// accuracy per chapter, the review forecast for 14 days, the streak.

export const HISTORY_DAYS = 30
export const FORECAST_DAYS = 14

// Midnight of the learner's day `offset` days from the one holding `now`.
function dayStart(now, offset) {
  const day = new Date(now)
  day.setHours(0, 0, 0, 0)
  day.setDate(day.getDate() + offset)
  return day.getTime()
}

// Day boundaries from `first` days back to `count` days on: bounds[i] is the
// start of day i, bounds[count] the end of the last.
const boundaries = (now, first, count) => Array.from({ length: count + 1 }, (_, i) => dayStart(now, first + i))

// The day of `t` among `bounds`, or -1 outside them.
function dayIndex(bounds, t) {
  if (t < bounds[0] || t >= bounds[bounds.length - 1]) return -1
  let i = Math.min(bounds.length - 2, Math.floor((t - bounds[0]) / 86400000))
  while (i > 0 && t < bounds[i]) i -= 1
  while (t >= bounds[i + 1]) i += 1
  return i
}

const label = (t) => {
  const d = new Date(t)
  return `${d.getMonth() + 1}/${d.getDate()}`
}

export function createFigures(now) {
  const history = boundaries(now, -(HISTORY_DAYS - 1), HISTORY_DAYS)
  const ahead = boundaries(now, 0, FORECAST_DAYS)
  const right = new Array(HISTORY_DAYS).fill(0)
  const wrong = new Array(HISTORY_DAYS).fill(0)
  const forecast = new Array(FORECAST_DAYS).fill(0)
  const chapters = new Map()
  // the local day number of every day with an answer, for the streak
  const days = new Set()
  const offset = new Date(now).getTimezoneOffset() * 60000

  return {
    addAnswer(answer) {
      const t = answer.at
      days.add(Math.floor((t - offset) / 86400000))
      if (answer.right !== true && answer.right !== false) return
      const i = dayIndex(history, t)
      if (i >= 0) (answer.right ? right : wrong)[i] += 1
      const name = answer.context?.title || '未分章节'
      const row = chapters.get(name) || { name, right: 0, total: 0 }
      row.total += 1
      if (answer.right) row.right += 1
      chapters.set(name, row)
    },
    addCard(card) {
      // what is overdue falls due today
      const i = card.due < ahead[0] ? 0 : dayIndex(ahead, card.due)
      if (i >= 0) forecast[i] += 1
    },
    result() {
      const today = Math.floor((now - offset) / 86400000)
      let day = days.has(today) ? today : today - 1
      let streak = 0
      while (days.has(day)) {
        streak += 1
        day -= 1
      }
      const chapterRows = [...chapters.values()]
        .map((row) => ({ ...row, rate: row.right / row.total }))
        .sort((a, b) => b.total - a.total || a.name.localeCompare(b.name))
      return {
        history: { days: history.slice(0, HISTORY_DAYS), labels: history.slice(0, HISTORY_DAYS).map(label), right, wrong },
        forecast: { days: ahead.slice(0, FORECAST_DAYS), labels: ahead.slice(0, FORECAST_DAYS).map(label), due: forecast },
        chapters: chapterRows,
        streak,
        total: right.reduce((a, b) => a + b, 0) + wrong.reduce((a, b) => a + b, 0),
      }
    },
  }
}
