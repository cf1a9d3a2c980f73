import { describe, it, expect } from 'vitest'
import { exportDocument, importOutcome, IMPORT_TEXTS, MAX_FILE_CHARS, mergePlan, readJournalFile } from '../../../../src/core/journal/rules/transfer.js'

const answer = (key, at, question_id = 1) => ({ key, at, question_id, answer: 'A', right: false, context: { kind: 'practice', title: '第一章' } })
const question = (id, shown_at) => ({ id, shown_at, record: { id, question: `题 ${id}`, answer: 'A' } })
const card = (question_id, due, last_review) => ({ question_id, due, last_review })
class Raw {
  constructor(text) {
    this.text = text
  }
}
const raw = (text) => new Raw(text)
const NOW = Date.UTC(2026, 5, 1)
const T = NOW - 86400000
// a schedule as the journal keeps it
const fullCard = (changes = {}) => ({
  question_id: 1,
  due: NOW + 3 * 86400000,
  stability: 3.2,
  difficulty: 5.1,
  elapsed_days: 1,
  scheduled_days: 3,
  learning_steps: 0,
  reps: 2,
  lapses: 1,
  state: 2,
  last_review: T,
  ...changes,
})
const goodAnswer = (changes = {}) => ({
  key: `${T}:1`,
  at: T,
  question_id: 1,
  answer: 'A',
  right: true,
  context: { kind: 'practice', title: '第一章' },
  ...changes,
})
const goodQuestion = (changes = {}) => ({ id: 1, shown_at: T, record: { id: 1, question: '题干', answer: 'A' }, context: {}, ...changes })

// an export of the first version, as this client writes it
const file = (changes = {}) =>
  JSON.stringify({
    ...exportDocument({ account: '7', answers: [{ seq: 3, ...goodAnswer() }], questions: [goodQuestion()], cards: [fullCard()], now: NOW }),
    ...changes,
  })

describe('reading a journal file', () => {
  it("takes its own export back whole, without this machine's order", () => {
    const read = readJournalFile(file(), '7', { now: NOW })
    expect(read).toEqual({ ok: true, refused: 0, journal: { answers: [goodAnswer()], questions: [goodQuestion()], cards: [fullCard()] } })
  })

  it.each([
    ['not JSON', 'kavio', IMPORT_TEXTS.unreadable],
    ['JSON of something else', '[1,2]', IMPORT_TEXTS.unreadable],
    ['another format', file({ format: 'anki' }), IMPORT_TEXTS.unreadable],
    ['a newer version', file({ version: 2 }), IMPORT_TEXTS.newer],
    ['a version that is no number', file({ version: '1' }), IMPORT_TEXTS.broken],
    ['another account', file({ account: '8' }), IMPORT_TEXTS.otherAccount],
    ['answers missing', file({ answers: undefined }), IMPORT_TEXTS.broken],
    ['nothing in it that can be taken', file({ answers: [{ at: 1 }], questions: [{ id: 1 }], cards: [{ question_id: 1 }] }), IMPORT_TEXTS.broken],
    ['text longer than 20 MiB, before reading it', ' '.repeat(MAX_FILE_CHARS + 1), IMPORT_TEXTS.tooLarge],
  ])('refuses %s', (_, text, reason) => {
    expect(readJournalFile(text, '7')).toEqual({ ok: false, reason })
  })
})

// Each row is rebuilt from the fields it may have; a row that cannot be is
// left out and counted. `taken` is the rebuilt row, or null when refused.
describe('rebuilding the rows of a file', () => {
  // lists of rows, each a value or raw JSON text (what JSON.stringify cannot write: 1e999)
  const read = (lists) => {
    const json = (rows = []) => `[${rows.map((row) => (row instanceof Raw ? row.text : JSON.stringify(row))).join(',')}]`
    const text = `{"format":"kavio-journal","version":1,"account":"7","answers":${json(lists.answers)},"questions":${json(lists.questions)},"cards":${json(lists.cards)}}`
    return readJournalFile(text, '7', { now: NOW })
  }
  const rowOf = (list, row) => {
    // a second, valid row keeps the file from being refused whole
    const filler = list === 'questions' ? { cards: [fullCard({ question_id: 99 })] } : { questions: [goodQuestion({ id: 99 })] }
    const result = read({ [list]: [row], ...filler })
    expect(result.ok).toBe(true)
    return { taken: result.journal[list][0] ?? null, refused: result.refused }
  }

  it.each([
    ['an answer as the journal writes it', goodAnswer(), goodAnswer()],
    [
      "this machine's seq and the outbox's fields dropped",
      goodAnswer({ seq: 2 ** 53, outbox: 'waiting', params: { a: 1 }, reason: 'x', told: false }),
      goodAnswer(),
    ],
    [
      'unknown fields dropped, the context rebuilt',
      goodAnswer({ extra: 1, context: { title: '第一章', kind: 'practice', chapter_id: 4, script: { a: 1 } } }),
      goodAnswer({ context: { kind: 'practice', title: '第一章', chapter_id: 4 } }),
    ],
    [
      'a missing verdict and answer read as none',
      { key: 'k', at: T, question_id: 1 },
      { key: 'k', at: T, question_id: 1, answer: '', right: null, context: {} },
    ],
    ['a key as a number', goodAnswer({ key: 5 }), null],
    ['no key', goodAnswer({ key: undefined }), null],
    ['a time as a string', goodAnswer({ at: String(T) }), null],
    ['a time before the journal existed', goodAnswer({ at: 5 }), null],
    ['a time far in the future', goodAnswer({ at: NOW + 400 * 86400000 }), null],
    ['a time of 1e999 (Infinity once read)', raw(`{"key":"k","at":1e999,"question_id":1}`), null],
    ['a fractional time', goodAnswer({ at: T + 0.5 }), null],
    ['a question id past the safe integers', goodAnswer({ question_id: 2 ** 60 }), null],
    ['a question id of zero', goodAnswer({ question_id: 0 }), null],
    ['a question id with markup', goodAnswer({ question_id: '<img>' }), null],
    ['a verdict as text', goodAnswer({ right: 'true' }), null],
    ['an answer that is an object', goodAnswer({ answer: { a: 1 } }), null],
    ['an endless answer', goodAnswer({ answer: 'A'.repeat(20001) }), null],
    ['a context that is a list', goodAnswer({ context: ['x'] }), null],
    ['a chapter title that is an object', goodAnswer({ context: { title: { length: 1 } } }), null],
    ['a row that is no object', 'x', null],
  ])('answers: %s', (_, row, taken) => {
    const result = rowOf('answers', row)
    expect(result).toEqual({ taken, refused: taken ? 0 : 1 })
  })

  it.each([
    ['a question as the journal keeps it', goodQuestion(), goodQuestion()],
    ['a copy naming another question takes its own id', goodQuestion({ record: { id: 5, question: 'q' } }), goodQuestion({ record: { id: 1, question: 'q' } })],
    [
      'a copy with Infinity in it loses that field',
      raw(`{"id":1,"shown_at":${T},"record":{"id":1,"n":1e999,"items":[1e999,2]},"context":{}}`),
      goodQuestion({ record: { id: 1, items: [null, 2] } }),
    ],
    ['no time shown', goodQuestion({ shown_at: undefined }), null],
    ['no copy', goodQuestion({ record: undefined }), null],
    ['a copy that is text', goodQuestion({ record: 'x' }), null],
    ['an id that is an object', goodQuestion({ id: { a: 1 } }), null],
  ])('questions: %s', (_, row, taken) => {
    expect(rowOf('questions', row)).toEqual({ taken, refused: taken ? 0 : 1 })
  })

  it.each([
    ['a schedule as the journal keeps it', fullCard(), fullCard()],
    ['a schedule of the first exports without its steps', fullCard({ learning_steps: undefined }), fullCard()],
    ['a state the scheduler does not know', fullCard({ state: 7 }), null],
    ['a state by name', fullCard({ state: 'Review' }), null],
    ['a negative difficulty', fullCard({ difficulty: -5 }), null],
    ['a difficulty past 10', fullCard({ difficulty: 11 }), null],
    ['no stability', fullCard({ stability: undefined }), null],
    ['a stability of 1e999', raw(JSON.stringify(fullCard()).replace('3.2', '1e999')), null],
    ['a stability of "NaN"', fullCard({ stability: 'NaN' }), null],
    ['a due time of "Infinity"', fullCard({ due: 'Infinity' }), null],
    ['a due time past any interval', fullCard({ due: NOW + 40000 * 86400000 }), null],
    ['more lapses than reviews', fullCard({ lapses: 3 }), null],
    ['a reviewed card without its review time', fullCard({ last_review: null }), null],
    ['a fractional count of reviews', fullCard({ reps: 2.5 }), null],
  ])('cards: %s', (_, row, taken) => {
    expect(rowOf('cards', row)).toEqual({ taken, refused: taken ? 0 : 1 })
  })

  it('lets no __proto__ or constructor key reach an object', () => {
    const text = `{"format":"kavio-journal","version":1,"account":"7",
      "answers":[{"key":"k","at":${T},"question_id":1,"__proto__":{"polluted":1},"context":{"__proto__":{"polluted":1},"title":"t"}}],
      "questions":[{"id":1,"shown_at":${T},"record":{"constructor":{"prototype":{"polluted":1}},"__proto__":{"polluted":1},"items":[{"__proto__":{"polluted":1}}]}}],
      "cards":[]}`
    const result = readJournalFile(text, '7', { now: NOW })
    expect(result.ok).toBe(true)
    const [answer] = result.journal.answers
    const [question] = result.journal.questions
    for (const value of [answer, answer.context, question, question.record, question.record.items[0]]) {
      expect(Object.getPrototypeOf(value)).toBe(Object.prototype)
      expect(Object.keys(value).filter((name) => ['__proto__', 'constructor', 'prototype'].includes(name))).toEqual([])
    }
    expect({}.polluted).toBeUndefined()
    expect(question.record).toEqual({ id: 1, items: [{}] })
  })

  it('counts the refused rows of every kind', () => {
    const result = read({ answers: [goodAnswer(), goodAnswer({ at: 'x' })], questions: [goodQuestion(), 1], cards: [fullCard({ state: 9 })] })
    expect(result.refused).toBe(3)
    expect([result.journal.answers.length, result.journal.questions.length, result.journal.cards.length]).toEqual([1, 1, 0])
  })

  it.each([
    ['nothing refused', { added: 3, refused: 0 }, { partial: false, text: '已导入 3 条答题记录' }],
    ['some refused', { added: 0, refused: 2 }, { partial: true, text: '已导入 0 条答题记录；另有 2 条记录内容有误，未导入' }],
  ])('tells the learner: %s', (_, counts, told) => {
    expect(importOutcome(counts)).toEqual(told)
  })
})

describe('merging a journal file', () => {
  const held = {
    answers: new Set(['1:1', '2:1']),
    questions: new Map([[1, question(1, 5)]]),
    cards: new Map([[1, card(1, 50, 5)]]),
  }
  const plan = (journal) =>
    mergePlan(journal, { hasAnswer: (key) => held.answers.has(key), questionOf: (id) => held.questions.get(id), cardOf: (id) => held.cards.get(id) })

  it('adds no answer twice, from the journal or within the file, oldest first', () => {
    const result = plan({ answers: [answer('4:2', 4, 2), answer('1:1', 1), answer('3:1', 3), answer('3:1', 3)], questions: [], cards: [] })
    expect(result.answers.map((a) => a.key)).toEqual(['3:1', '4:2'])
  })

  it.each([
    ['a question not held', question(2, 1), true],
    ['a copy shown later', question(1, 6), true],
    ['a copy shown earlier', question(1, 4), false],
  ])('takes %s', (_, given, taken) => {
    expect(plan({ answers: [], questions: [given], cards: [] }).questions).toEqual(taken ? [given] : [])
  })

  it.each([
    ['a schedule not held', card(2, 9, 1), true],
    ['one reviewed later', card(1, 90, 6), true],
    ['one reviewed earlier', card(1, 20, 4), false],
  ])('takes %s', (_, given, taken) => {
    expect(plan({ answers: [], questions: [], cards: [given] }).cards).toEqual(taken ? [given] : [])
  })
})
