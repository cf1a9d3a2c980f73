// A crafted file against the whole journal: what an import takes never
// stops the learner's next answer from being kept and scheduled.
import 'fake-indexeddb/auto'
import { describe, it, expect } from 'vitest'
import { journalStore as store } from '../../../../src/core/journal/index.js'
import { rescheduled } from '../../../../src/core/journal/rules/due.js'
import { readJournalFile } from '../../../../src/core/journal/rules/transfer.js'

const DAY = 86400000
const NOW = Date.UTC(2026, 5, 1, 8)
let accounts = 0
const freshAccount = () => `import-${(accounts += 1)}`

const card = (changes) => ({
  question_id: 1,
  due: NOW - DAY,
  stability: 3,
  difficulty: 5,
  elapsed_days: 1,
  scheduled_days: 1,
  learning_steps: 0,
  reps: 2,
  lapses: 1,
  state: 2,
  last_review: NOW - 2 * DAY,
  ...changes,
})

function crafted(account) {
  const copy = (id) => ({ id, question: `题干 ${id}`, answer: 'A' })
  return JSON.stringify({
    format: 'kavio-journal',
    version: 1,
    account,
    answers: [
      // the largest key the store's generator can give: every later add would fail
      { seq: 2 ** 53, key: 'a', at: NOW - DAY, question_id: 1, answer: 'B', right: false, context: {} },
      { key: 'b', at: NOW - DAY, question_id: 2, answer: 'B', right: false, context: {}, outbox: 'waiting', params: { chapter_question_id: 2 } },
    ],
    questions: [1, 2, 3].map((id) => ({ id, shown_at: NOW - DAY, record: copy(id), context: {} })),
    cards: [card({ question_id: 1, state: 7 }), card({ question_id: 2, difficulty: -5 }), card({ question_id: 3 })],
  })
}

describe('importing a crafted file', () => {
  it('leaves the journal able to keep and schedule every later answer, and sends nothing', async () => {
    const account = freshAccount()
    const read = readJournalFile(crafted(account), account, { now: NOW })
    expect(read.refused).toBe(2)
    await store.mergeJournal(account, read.journal)
    expect(await store.outboxEntries(account)).toEqual([])

    for (const id of [1, 2, 3]) {
      const at = NOW + id
      await store.writeAnswer(account, {
        answer: { key: `${at}:${id}`, at, question_id: id, answer: 'B', right: false, context: {} },
        question: { id, shown_at: at, record: { id }, context: {} },
        schedule: (held) => rescheduled(held, id, false, at),
        send: { chapter_question_id: id },
      })
    }
    const held = await store.journalContents(account)
    expect(held.answers.map((a) => a.key)).toEqual(['a', 'b', `${NOW + 1}:1`, `${NOW + 2}:2`, `${NOW + 3}:3`])
    expect(held.cards.map((c) => [c.question_id, Number.isFinite(c.due), [1, 2, 3].includes(c.state)])).toEqual([
      [1, true, true],
      [2, true, true],
      [3, true, true],
    ])
    expect((await store.outboxEntries(account)).map((entry) => entry.params.chapter_question_id)).toEqual([1, 2, 3])
  })

  it('takes only schedules the scheduler can work on', () => {
    // every edge of every field the rebuild allows, and just past it
    const edges = {
      state: [0, 1, 2, 3, 4, -1],
      stability: [0, 0.0005, 0.001, 36500, 36501],
      difficulty: [0, 0.5, 1, 10, 10.5],
      learning_steps: [0, 100],
      scheduled_days: [0, 36500],
      reps: [0, 1e7],
      lapses: [0, 1],
      last_review: [null, NOW - DAY, NOW + 60000],
    }
    let cards = [card({})]
    for (const [name, values] of Object.entries(edges)) cards = cards.flatMap((c) => values.map((v) => ({ ...c, [name]: v })))
    const read = readJournalFile(JSON.stringify({ format: 'kavio-journal', version: 1, account: '1', answers: [], questions: [], cards }), '1', { now: NOW })
    expect(read.journal.cards.length).toBeGreaterThan(100)
    expect(read.refused).toBeGreaterThan(100)
    for (const taken of read.journal.cards) {
      for (const right of [true, false]) expect(Number.isFinite(rescheduled(taken, 1, right, NOW).due), JSON.stringify(taken)).toBe(true)
    }
  })
})
