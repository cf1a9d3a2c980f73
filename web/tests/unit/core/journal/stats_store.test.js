// The statistics read off the kept tally against the figures worked out
// straight from every row, on generated journals: after a first look, after
// more answers, after room was freed, and a day later.
import 'fake-indexeddb/auto'
import { describe, it, expect } from 'vitest'
import { journalStore as store } from '../../../../src/core/journal/index.js'
import { rescheduled } from '../../../../src/core/journal/rules/due.js'

const DAY = 86400000
const NOW = new Date(2026, 2, 30, 15).getTime()
let accounts = 0
const freshAccount = () => `stats-${(accounts += 1)}`
const TITLES = ['第一章 细胞', '第二章 组织', '', '第三章 器官']

// a small, repeatable generator
function random(seed) {
  let s = seed
  return () => (s = (s * 1103515245 + 12345) % 2147483648) / 2147483648
}

function generated(count, seed) {
  const next = random(seed)
  return Array.from({ length: count }, (_, i) => {
    const at = NOW - Math.floor(next() * 45 * DAY)
    const verdict = next()
    const title = TITLES[Math.floor(next() * TITLES.length)]
    return {
      key: `${at}:${i}:${seed}`,
      at,
      question_id: seed * 1000 + 1 + Math.floor(next() * 50),
      answer: 'A',
      right: verdict < 0.1 ? null : verdict < 0.6,
      context: title ? { kind: 'practice', title } : {},
    }
  })
}

// The figures straight from the rows, on the calendar.
function expected(answers, cards, now) {
  const midnight = (t, days) => {
    const d = new Date(t)
    return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days).getTime()
  }
  const within = (t, from) => t >= from && t < midnight(from, 1)
  const history = Array.from({ length: 30 }, (_, i) => midnight(now, i - 29))
  const judged = answers.filter((a) => a.right !== null)
  const chapters = new Map()
  for (const a of judged) {
    const name = a.context.title || '未分章节'
    const row = chapters.get(name) ?? { name, right: 0, total: 0 }
    row.total += 1
    row.right += a.right ? 1 : 0
    chapters.set(name, row)
  }
  const dates = new Set(answers.map((a) => new Date(a.at).toDateString()))
  const dateOf = (days) => new Date(midnight(now, days)).toDateString()
  let streak = 0
  for (let back = dates.has(dateOf(0)) ? 0 : -1; dates.has(dateOf(back)); back -= 1) streak += 1
  const right = history.map((day) => judged.filter((a) => a.right && within(a.at, day)).length)
  const wrong = history.map((day) => judged.filter((a) => !a.right && within(a.at, day)).length)
  return {
    right,
    wrong,
    total: right.concat(wrong).reduce((x, y) => x + y, 0),
    streak,
    chapters: [...chapters.values()].sort((a, b) => b.total - a.total || a.name.localeCompare(b.name)),
    due: Array.from({ length: 14 }, (_, i) => cards.filter((c) => (i === 0 ? c.due < midnight(now, 1) : within(c.due, midnight(now, i)))).length),
  }
}

const shown = (f) => ({
  right: f.history.right,
  wrong: f.history.wrong,
  total: f.total,
  streak: f.streak,
  chapters: f.chapters.map(({ name, right, total }) => ({ name, right, total })),
  due: f.forecast.due,
})

// the tally is kept after the figures were drawn; let it land
const settle = () => new Promise((resolve) => setTimeout(resolve, 20))

async function rowsOf(account) {
  const db = await store.journalDb(account)
  const answers = await db.getAll('answers')
  const cards = (await db.getAllFromIndex('questions', 'due')).map((row) => row.card)
  return { answers: answers.filter((a) => a.question_id !== null), cards }
}

async function writeAnswers(account, answers, send) {
  // in the order given: the scheduler goes forward in time
  for (const a of [...answers].sort((x, y) => x.at - y.at)) {
    await store.writeAnswer(account, {
      answer: a,
      question: { id: a.question_id, shown_at: a.at, record: { id: a.question_id }, context: a.context },
      schedule: a.right === null ? null : (card) => rescheduled(card, a.question_id, a.right, a.at),
      send,
    })
  }
}

async function sameAsStraight(account, now) {
  const figures = await store.journalFigures(account, now)
  const { answers, cards } = await rowsOf(account)
  expect(shown(figures)).toEqual(expected(answers, cards, now))
  await settle()
  return figures
}

describe('the statistics over a kept tally', () => {
  it('gives the figures worked out from every row, as the journal grows, shrinks and days pass', async () => {
    const account = freshAccount()
    // more than one batch of reads
    await store.mergeJournal(account, { answers: generated(5200, 1), questions: [], cards: [] })
    await writeAnswers(account, generated(30, 2))
    await sameAsStraight(account, NOW)

    // a few more since the tally was kept: only those are read
    await writeAnswers(account, generated(40, 3))
    await sameAsStraight(account, NOW)

    // room freed: answers older than 20 days go, the tally with them
    const waiting = generated(5, 4).map((a) => ({ ...a, at: NOW - 40 * DAY }))
    await writeAnswers(account, waiting, { chapter_question_id: 1 })
    const removed = await store.freeRoom(account, { before: NOW - 20 * DAY })
    expect(removed).toBeGreaterThan(1000)
    const left = (await rowsOf(account)).answers
    expect(left.filter((a) => a.at < NOW - 20 * DAY).map((a) => a.key)).toEqual(waiting.map((a) => a.key))
    await sameAsStraight(account, NOW)

    // a day and a half later, the same tally read at another moment
    await sameAsStraight(account, NOW + 1.5 * DAY)
    // thousands of rows through the in-memory database: slow on a busy machine
  }, 30000)

  it('counts afresh a tally kept in another time zone', async () => {
    const account = freshAccount()
    await writeAnswers(account, generated(60, 5))
    await sameAsStraight(account, NOW)
    const db = await store.journalDb(account)
    const kept = await db.get('questions', ['tally'])
    expect(kept.upTo).toBe(60)
    await db.put('questions', { ...kept, zone: 'Pacific/Kiritimati', days: new Map(), chapters: new Map() })
    await sameAsStraight(account, NOW)
  })

  it('folds what an import adds into a tally up to date, and into a new journal', async () => {
    for (const first of [[], generated(30, 8)]) {
      const account = freshAccount()
      await writeAnswers(account, first)
      // a new journal has no tally yet
      if (first.length > 0) await sameAsStraight(account, NOW)
      await store.mergeJournal(account, { answers: generated(80, 9), questions: [], cards: [] })
      const db = await store.journalDb(account)
      expect((await db.get('questions', ['tally'])).upTo).toBe(first.length + 80)
      await sameAsStraight(account, NOW)
    }
  })

  it('clears the journal but what waits in the outbox, and says what it holds', async () => {
    const account = freshAccount()
    await writeAnswers(account, generated(20, 6))
    await writeAnswers(account, generated(3, 7), { chapter_question_id: 9 })
    await sameAsStraight(account, NOW)
    const before = await store.journalSize(account, { estimate: null })
    expect(before).toMatchObject({ answers: 23, waiting: 3 })
    expect(before.bytes).toBeGreaterThan(23 * 50)

    expect(await store.freeRoom(account, { everything: true })).toBe(20)
    expect((await store.outboxEntries(account)).map((entry) => entry.params.chapter_question_id)).toEqual([9, 9, 9])
    expect(await store.journalSize(account, { estimate: async () => ({ usage: 4096 }) })).toMatchObject({
      answers: 3,
      waiting: 3,
      questions: 0,
      bytes: 4096,
      estimated: true,
    })
    expect((await store.journalContents(account)).cards).toEqual([])
    await sameAsStraight(account, NOW)
  })
})
