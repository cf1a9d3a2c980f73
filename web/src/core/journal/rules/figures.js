// The statistics page's figures: answers per day for 30 days (right and
// wrong), accuracy per chapter, the review forecast for 14 days, the streak.
//
// Answers are folded into a tally that knows no "now": counts per local day
// and per chapter. A tally can take an answer in or out in any order, so the
// store keeps one and folds in only the answers written since; the figures
// of a moment are read off it.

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

// The learner's calendar day holding `t`, as a number of days since
// 1970-01-01 on the wall clock. Answers come mostly in time order, so the
// day last found is tried first: one Date per day, not per answer.
let known = { start: 0, end: 0, day: 0 }
export function localDay(t) {
  if (t >= known.start && t < known.end) return known.day
  const start = dayStart(t, 0)
  const day = Math.round((start - new Date(start).getTimezoneOffset() * 60000) / 86400000)
  known = { start, end: dayStart(t, 1), day }
  return day
}

const label = (t) => {
  const d = new Date(t)
  return `${d.getMonth() + 1}/${d.getDate()}`
}

// The time zone the tally's days were counted in: another one shifts them.
export const timeZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone ?? ''

// days: local day → [right, wrong, answers]; chapters: name → [right, judged]
export const emptyTally = () => ({ days: new Map(), chapters: new Map() })

function bump(map, name, size, changes) {
  const counts = map.get(name) ?? new Array(size).fill(0)
  changes(counts)
  if (counts.every((n) => n === 0)) map.delete(name)
  else map.set(name, counts)
}

// Takes `answer` in (sign 1) or back out (sign -1). A row the outbox kept
// without an answer of its own (question_id null) is no answer.
export function tallyAnswer(tally, answer, sign = 1) {
  if (answer.question_id === null) return
  const judged = answer.right === true || answer.right === false
  bump(tally.days, localDay(answer.at), 3, (counts) => {
    counts[2] += sign
    if (judged) counts[answer.right ? 0 : 1] += sign
  })
  if (!judged) return
  bump(tally.chapters, answer.context?.title || '未分章节', 2, (counts) => {
    counts[1] += sign
    if (answer.right) counts[0] += sign
  })
}

// The forecast's days: a schedule due before bounds[1] falls due today
// (what is overdue with it), one in [bounds[i], bounds[i + 1]) on day i.
export const forecastBounds = (now) => boundaries(now, 0, FORECAST_DAYS)

export function forecastDay(bounds, due) {
  if (!Number.isFinite(due)) return -1
  if (due < bounds[1]) return 0
  if (due >= bounds[FORECAST_DAYS]) return -1
  let i = 1
  while (due >= bounds[i + 1]) i += 1
  return i
}

// The figures at `now` from a tally and the forecast's counts per day.
export function figuresOf(tally, forecast, now) {
  const history = boundaries(now, -(HISTORY_DAYS - 1), HISTORY_DAYS).slice(0, HISTORY_DAYS)
  const ahead = forecastBounds(now).slice(0, FORECAST_DAYS)
  const counts = history.map((t) => tally.days.get(localDay(t)) ?? [0, 0, 0])
  const right = counts.map((c) => c[0])
  const wrong = counts.map((c) => c[1])
  const today = localDay(now)
  let day = tally.days.has(today) ? today : today - 1
  let streak = 0
  while (tally.days.has(day)) {
    streak += 1
    day -= 1
  }
  const chapters = [...tally.chapters]
    .map(([name, [r, total]]) => ({ name, right: r, total, rate: r / total }))
    .sort((a, b) => b.total - a.total || a.name.localeCompare(b.name))
  return {
    history: { days: history, labels: history.map(label), right, wrong },
    forecast: { days: ahead, labels: ahead.map(label), due: forecast },
    chapters,
    streak,
    total: right.reduce((a, b) => a + b, 0) + wrong.reduce((a, b) => a + b, 0),
  }
}

// The figures in one pass over answers and schedules held in memory.
export function createFigures(now) {
  const tally = emptyTally()
  const bounds = forecastBounds(now)
  const forecast = new Array(FORECAST_DAYS).fill(0)
  return {
    addAnswer: (answer) => tallyAnswer(tally, answer),
    addCard(card) {
      const i = forecastDay(bounds, card.due)
      if (i >= 0) forecast[i] += 1
    },
    result: () => figuresOf(tally, forecast, now),
  }
}
