import 'fake-indexeddb/auto'
import { describe, it, expect } from 'vitest'
import { journalStore as store } from '../../../../src/core/journal/index.js'
import { rescheduled } from '../../../../src/core/journal/rules/due.js'
import { REFUSED, WAITING } from '../../../../src/core/journal/rules/outbox.js'

const DAY = 86400000
const T0 = Date.UTC(2026, 11, 1, 8)
let accounts = 0
const freshAccount = () => `test-${(accounts += 1)}`

const copy = (id) => ({ id, index: 0, style_type: 'ATEST', question: `题干 ${id}`, answer: 'A', explain: `解析 ${id}` })
function given(id, at, right, send) {
  const context = { kind: 'practice', title: '第一章' }
  return {
    answer: { key: `${at}:${id}`, at, question_id: id, answer: right ? 'A' : 'B', right, context },
    question: { id, shown_at: at, record: copy(id), context },
    schedule: (card) => rescheduled(card, id, right, at),
    send,
  }
}

const request = (r) => new Promise((resolve, reject) => ((r.onsuccess = () => resolve(r.result)), (r.onerror = () => reject(r.error))))

// The journal's first layout, written with bare IndexedDB as that version
// left it: the outbox and the schedules in stores of their own.
async function firstLayout(account, { answers, outbox, questions, cards }) {
  const open = indexedDB.open(`kavio-journal-${account}`, 1)
  open.onupgradeneeded = () => {
    const db = open.result
    db.createObjectStore('answers', { keyPath: 'seq', autoIncrement: true }).createIndex('key', 'key', { unique: true })
    db.createObjectStore('questions', { keyPath: 'id' })
    db.createObjectStore('outbox', { keyPath: 'seq', autoIncrement: true })
    db.createObjectStore('cards', { keyPath: 'question_id' }).createIndex('due', 'due')
  }
  const db = await request(open)
  const tx = db.transaction(['answers', 'questions', 'outbox', 'cards'], 'readwrite')
  for (const row of answers) tx.objectStore('answers').add(row)
  for (const row of outbox) tx.objectStore('outbox').add(row)
  for (const row of questions) tx.objectStore('questions').put(row)
  for (const row of cards) tx.objectStore('cards').put(row)
  await new Promise((resolve) => (tx.oncomplete = resolve))
  db.close()
}

describe('the journal store', () => {
  it('takes a journal of the first layout over whole: waiting answers stay in order, schedules join their questions', async () => {
    const account = freshAccount()
    const wrong = rescheduled(null, 7, false, T0)
    const orphan = rescheduled(null, 9, false, T0 + 1)
    await firstLayout(account, {
      answers: [
        { key: `${T0}:7`, at: T0, question_id: 7, answer: 'B', right: false, context: {} },
        { key: `${T0 + 5}:8`, at: T0 + 5, question_id: 8, answer: 'A', right: true, context: {} },
        { key: `${T0 + 9}:7`, at: T0 + 9, question_id: 7, answer: 'A', right: true, context: {} },
      ],
      outbox: [
        { at: T0, params: { n: 1 }, state: WAITING },
        { at: T0 + 5, params: { n: 2 }, state: REFUSED, reason: '考试时间已到', told: false },
        // its answer is missing: it must still leave
        { at: T0 + 7, params: { n: 3 }, state: WAITING },
      ],
      questions: [
        { id: 7, shown_at: T0, record: copy(7), context: {} },
        { id: 8, shown_at: T0, record: copy(8), context: {} },
      ],
      cards: [wrong, orphan],
    })

    const entries = await store.outboxEntries(account)
    expect(entries.map(({ state, params, reason }) => ({ state, params, reason }))).toEqual([
      { state: WAITING, params: { n: 1 }, reason: undefined },
      { state: REFUSED, params: { n: 2 }, reason: '考试时间已到' },
      { state: WAITING, params: { n: 3 }, reason: undefined },
    ])
    expect(entries.map((entry) => entry.seq)).toEqual([...entries.map((entry) => entry.seq)].sort((a, b) => a - b))

    const held = await store.journalContents(account)
    expect(held.answers.map((a) => a.key)).toEqual([`${T0}:7`, `${T0 + 5}:8`, `${T0 + 9}:7`])
    expect(held.answers.every((a) => !('outbox' in a) && !('params' in a))).toBe(true)
    expect(held.questions.map((q) => q.id)).toEqual([7, 8])
    expect(held.cards).toEqual(expect.arrayContaining([wrong, orphan]))
    expect((await store.dueRows(account, T0 + DAY)).map((row) => [row.id, Boolean(row.record)])).toEqual([
      [7, true],
      [9, false],
    ])

    // sent, the orphan entry goes whole; the answers stay
    for (const entry of entries) await store.dropFromOutbox(account, entry.seq)
    expect(await store.outboxEntries(account)).toEqual([])
    expect((await store.journalContents(account)).answers).toHaveLength(3)
  })

  it('keeps an answer in the outbox until it is taken or its refusal was told, and keeps the answer after', async () => {
    const account = freshAccount()
    await store.writeAnswer(account, given(1, T0, false, { chapter_question_id: 1, answer: 'B' }))
    await store.writeAnswer(account, given(2, T0 + 1, true, { chapter_question_id: 2, answer: 'A' }))
    await store.writeAnswer(account, given(3, T0 + 2, true))
    let entries = await store.outboxEntries(account)
    expect(entries.map((e) => [e.state, e.params.chapter_question_id])).toEqual([
      [WAITING, 1],
      [WAITING, 2],
    ])

    await store.dropFromOutbox(account, entries[0].seq)
    await store.refuseInOutbox(account, entries[1].seq, '不能再作答')
    entries = await store.outboxEntries(account)
    expect(entries.map((e) => [e.state, e.reason, e.told])).toEqual([[REFUSED, '不能再作答', false]])

    await store.forgetRefusals(account, [entries[0].seq])
    expect(await store.outboxEntries(account)).toEqual([])
    expect((await store.journalContents(account)).answers.map((a) => a.question_id)).toEqual([1, 2, 3])
  })

  it('builds each schedule on the one before, also while that answer is still being written', async () => {
    const account = freshAccount()
    // a right answer to a question never wrong needs no schedule
    await store.writeAnswer(account, given(5, T0, true))
    expect(await store.countDue(account, T0 + 30 * DAY)).toBe(0)

    await Promise.all([store.writeAnswer(account, given(5, T0 + 1000, false)), store.writeAnswer(account, given(5, T0 + 2000, false))])
    const [card] = (await store.journalContents(account)).cards
    expect(card).toMatchObject({ question_id: 5, reps: 2, lapses: expect.any(Number) })

    // a right answer after keeps the question in the review, later
    await store.writeAnswer(account, given(5, T0 + DAY, true))
    const [after] = (await store.journalContents(account)).cards
    expect(after.reps).toBe(3)
    expect(after.due).toBeGreaterThan(card.due)
    await store.writeReview(account, 5, (held) => rescheduled(held, 5, false, T0 + 2 * DAY))
    expect((await store.journalContents(account)).cards[0].reps).toBe(4)
    expect((await store.journalContents(account)).questions[0].record).toEqual(copy(5))
  })

  it('merges a file into the question rows without touching the outbox', async () => {
    const account = freshAccount()
    await store.writeAnswer(account, given(1, T0, false))
    const held = await store.journalContents(account)
    const newerCard = { ...held.cards[0], last_review: T0 + DAY, due: T0 + 3 * DAY }
    const plan = await store.mergeJournal(account, {
      answers: [{ key: 'elsewhere:1', at: T0 + DAY, question_id: 1, answer: 'B', right: false, context: {}, outbox: WAITING, params: { forged: 1 } }],
      // an older copy of question 1 (the held one stays) and a question only the file has
      questions: [
        { id: 1, shown_at: T0 - DAY, record: { ...copy(1), question: '旧题干' }, context: {} },
        { id: 2, shown_at: T0, record: copy(2), context: {} },
      ],
      cards: [newerCard],
    })
    expect(plan.answers).toHaveLength(1)
    expect(await store.outboxEntries(account)).toEqual([])
    const after = await store.journalContents(account)
    expect(after.questions.map((q) => [q.id, q.record.question])).toEqual([
      [1, '题干 1'],
      [2, '题干 2'],
    ])
    expect(after.cards).toEqual([newerCard])
    // the schedules read afresh after the merge
    expect(await store.countDue(account, T0 + 3 * DAY + 1)).toBe(1)
    expect(await store.countDue(account, T0 + DAY)).toBe(0)
  })
})
