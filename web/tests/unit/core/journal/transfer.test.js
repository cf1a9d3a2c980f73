import { describe, it, expect } from 'vitest'
import { exportDocument, IMPORT_TEXTS, mergePlan, readJournalFile } from '../../../../src/core/journal/rules/transfer.js'

const answer = (key, at, question_id = 1) => ({ key, at, question_id, answer: 'A', right: false, context: { kind: 'practice', title: '第一章' } })
const question = (id, shown_at) => ({ id, shown_at, record: { id, question: `题 ${id}`, answer: 'A' } })
const card = (question_id, due, last_review) => ({ question_id, due, last_review })

const file = (changes = {}) =>
  JSON.stringify({
    ...exportDocument({ account: '7', answers: [{ seq: 3, ...answer('1:1', 1) }], questions: [question(1, 1)], cards: [card(1, 5, 1)], now: 9 }),
    ...changes,
  })

describe('reading a journal file', () => {
  it("takes its own export back, without this machine's order", () => {
    const read = readJournalFile(file(), '7')
    expect(read.ok).toBe(true)
    expect(read.journal.answers).toEqual([answer('1:1', 1)])
  })

  it.each([
    ['not JSON', 'kavio', IMPORT_TEXTS.unreadable],
    ['JSON of something else', '[1,2]', IMPORT_TEXTS.unreadable],
    ['another format', file({ format: 'anki' }), IMPORT_TEXTS.unreadable],
    ['a newer version', file({ version: 2 }), IMPORT_TEXTS.newer],
    ['a version that is no number', file({ version: '1' }), IMPORT_TEXTS.broken],
    ['another account', file({ account: '8' }), IMPORT_TEXTS.otherAccount],
    ['answers missing', file({ answers: undefined }), IMPORT_TEXTS.broken],
    ['an answer without its key', file({ answers: [{ at: 1, question_id: 1 }] }), IMPORT_TEXTS.broken],
    ['an answer without its time', file({ answers: [{ key: 'x', question_id: 1 }] }), IMPORT_TEXTS.broken],
    ['a question without its record', file({ questions: [{ id: 1 }] }), IMPORT_TEXTS.broken],
    ['a card without its due time', file({ cards: [{ question_id: 1 }] }), IMPORT_TEXTS.broken],
  ])('refuses %s', (_, text, reason) => {
    expect(readJournalFile(text, '7')).toEqual({ ok: false, reason })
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
