// The answering decisions as values: for each question, page state and
// rules, what is refused (tell), stored, sent and whether auto-next follows.
import { describe, expect, it } from 'vitest'
import {
  JUDGED,
  collectDecision,
  collectOutcome,
  confirmDecision,
  recordPatch,
  redoDecision,
  redoOutcome,
  tapDecision,
  typedDecision,
} from '../../../../src/core/engine/index.js'

const EXAM = { judged: false, textLimit: 500 }
const single = { id: 1, index: 0, style_type: 'ATEST', answer: 'B' }
const multi = { id: 2, index: 1, style_type: 'ATEST', answer: 'AB', select_user_answer: 'B' }
const btestOne = { id: 3, index: 2, style_type: 'BTEST', answer: 'A', test_items: [{}], btest_answers: [] }
const btestThree = { id: 5, index: 4, style_type: 'BTEST', answer: 'A,C,B', test_items: [{}, {}, {}] }
const textQ = { id: 4, index: 3, style_type: 'JDTEST', answer: '答' }
const answered = { ...single, user_answer: 'A' }
const tap = (letter, subIndex) => ({ letter, subIndex })

describe('a tap on an option', () => {
  it.each([
    ['answered', answered, tap('B'), {}, { tell: 'answeredTap' }],
    ['reading mode', single, tap('B'), { readingMode: true }, { tell: 'readingMode' }],
    ['right single choice, auto-next on', single, tap('B'), { autoNext: true }, { store: { index: 0, id: 1, user_answer: 'B' }, answer: 'B', autoNext: true }],
    ['wrong single choice: no auto-next', single, tap('C'), { autoNext: true }, { store: { index: 0, id: 1, user_answer: 'C' }, answer: 'C', autoNext: false }],
    [
      'exam: wrong single choice still moves on',
      single,
      tap('C'),
      { autoNext: true, rules: EXAM },
      { store: { index: 0, id: 1, user_answer: 'C' }, answer: 'C', autoNext: true },
    ],
    ['multi: a letter is added and sorted', multi, tap('A'), {}, { store: { index: 1, id: 2, select_user_answer: 'AB' } }],
    ['multi: a chosen letter is taken away', multi, tap('B'), {}, { store: { index: 1, id: 2, select_user_answer: '' } }],
    ['exam: a one-letter BTEST is answered slot by slot', btestOne, tap('A', 0), { rules: EXAM }, { store: { index: 2, id: 3, btest_answers: ['A'] } }],
    [
      'exam: a BTEST slot is taken even in reading mode',
      btestOne,
      tap('C', 2),
      { rules: EXAM, readingMode: true },
      { store: { index: 2, id: 3, btest_answers: ['', '', 'C'] } },
    ],
    ['no letter', single, tap(''), {}, null],
  ])('%s', (_, q, given, state, expected) => {
    expect(tapDecision(q, given, { readingMode: false, autoNext: false, rules: JUDGED, ...state })).toEqual(expected)
  })
})

describe('typing and confirming', () => {
  it.each([
    ['typed text is stored as the selection', textQ, 'abc', JUDGED, { store: { index: 3, id: 4, select_user_answer: 'abc' } }],
    ['exam: nothing typed into an answered question', { ...textQ, user_answer: 'x' }, 'abc', EXAM, null],
    ['exam: nothing beyond 500 characters', textQ, 'x'.repeat(501), EXAM, null],
    ['exam: 500 characters are kept', textQ, 'x'.repeat(500), EXAM, { store: { index: 3, id: 4, select_user_answer: 'x'.repeat(500) } }],
  ])('%s', (_, q, typed, rules, expected) => {
    expect(typedDecision(q, typed, { rules })).toEqual(expected)
  })

  it.each([
    ['reading mode', { ...multi, select_user_answer: 'AB' }, { readingMode: true }, { tell: 'readingMode' }],
    ['answered', { ...multi, user_answer: 'AB' }, {}, { tell: 'answeredConfirm' }],
    ['nothing chosen', { ...multi, select_user_answer: '' }, {}, { tell: 'emptyAnswer' }],
    // A gap would shift the later choices onto the wrong sub-items.
    ['a BTEST with a sub-item left open', { ...btestThree, btest_answers: ['A', '', 'B'] }, {}, { tell: 'btestIncomplete' }],
    ['a BTEST with the last sub-item open', { ...btestThree, btest_answers: ['A', 'C'] }, {}, { tell: 'btestIncomplete' }],
    ['exam: a BTEST with a sub-item left open', { ...btestThree, btest_answers: ['A', '', 'B'] }, { rules: EXAM }, { tell: 'btestIncomplete' }],
    ['a BTEST with nothing chosen', { ...btestThree, btest_answers: [] }, {}, { tell: 'emptyAnswer' }],
    [
      'a complete BTEST is submitted as before',
      { ...btestThree, btest_answers: ['A', 'C', 'B'] },
      {},
      { store: { index: 4, id: 5, select_user_answer: '', user_answer: 'A,C,B' }, answer: 'A,C,B', autoNext: false },
    ],
    [
      'the choice is submitted with an empty selection',
      { ...multi, select_user_answer: 'AB' },
      { autoNext: true },
      { store: { index: 1, id: 2, select_user_answer: '', user_answer: 'AB' }, answer: 'AB', autoNext: true },
    ],
  ])('confirm: %s', (_, q, state, expected) => {
    expect(confirmDecision(q, { readingMode: false, autoNext: false, rules: JUDGED, ...state })).toEqual(expected)
  })
})

describe('redo and favourite', () => {
  const params = { method: 'chapter_questions', answer_position: 5 }
  it.each([
    ['reading mode', answered, { readingMode: true }, { tell: 'redoReading' }],
    ['unanswered', single, {}, { tell: 'redoUnanswered' }],
    [
      'answered: sent without answer_position, with the list param_data',
      answered,
      {},
      { send: expect.objectContaining({ method: 'chapter_questions', param_data: 'p', chapter_question_id: 1 }) },
    ],
  ])('redo: %s', (_, q, state, expected) => {
    const decision = redoDecision(q, { readingMode: false, params, paramData: 'p', ...state })
    expect(decision).toEqual(expected)
    if (decision.send) expect(decision.send).not.toHaveProperty('answer_position')
  })

  it('a text question is reset with answer_status -1', () => {
    expect(redoDecision({ ...textQ, user_answer: 'x' }, { params, paramData: '' }).send.answer_status).toBe(-1)
  })

  it('redo and favourite outcomes: the service reason wins a refusal; success stores then tells', () => {
    expect(redoOutcome(answered, { ok: false, reason: '不行' })).toEqual({ tell: 'redoFailed', reason: '不行' })
    expect(redoOutcome(answered, { ok: true })).toEqual({
      store: { index: 0, id: 1, user_answer: '', select_user_answer: '', btest_answers: [] },
      tell: 'redoDone',
    })
    const adding = collectDecision(single, { paramData: '' })
    expect(adding).toMatchObject({ adding: true, send: { chapter_question_id: 1, is_add: 1 } })
    expect(adding.send).not.toHaveProperty('param_data')
    expect(collectDecision({ ...single, isCollect: true }, { paramData: 'p' })).toMatchObject({ adding: false, send: { is_add: 0, param_data: 'p' } })
    expect(collectOutcome(single, false, { ok: true })).toEqual({ store: { index: 0, id: 1, is_collect: 0, isCollect: false }, tell: 'collectRemoved' })
  })
})

describe('storing into the loaded window', () => {
  const list = [
    { id: 1, index: 0 },
    { id: 2, index: 1 },
    { id: 1, index: 0 },
  ]
  it('writes every record of the question, and the current one only when it is that question', () => {
    const same = (r) => r.id === 1
    expect(recordPatch({ list, current: list[2], currentIndex: 2 }, same, { x: 1 })).toEqual({
      'questions_data.chapter_questions[0]': { id: 1, index: 0, x: 1 },
      'questions_data.chapter_questions[2]': { id: 1, index: 0, x: 1 },
      questions_current: { id: 1, index: 0, x: 1 },
    })
    expect(recordPatch({ list, current: list[1], currentIndex: 1 }, same, { x: 1 })).not.toHaveProperty('questions_current')
  })
})
