// The practice page's pure rules: what the query makes of the page, what
// passing the last loaded question does (end, summary, next window), the
// parameters and addresses of each, and the forward-swipe thresholds.
import { describe, expect, it } from 'vitest'
import {
  backwardParams,
  cardOpenParams,
  isForwardSwipe,
  isSequenceEnd,
  nextWindowParams,
  nodeReportParams,
  nodeSummaryApplies,
  pageKind,
  passDecision,
  questionNumber,
  resultAddress,
} from '../../../../src/core/practice/sequence.js'

describe('the page kind from the query', () => {
  it.each([
    [
      { method: 'chapter_questions', exam_mode: '1' },
      { page_type: 0, exam_style: 'vip', show_reading_mode_toggle: true, show_card: true },
    ],
    [{ method: 'daily_exercise_questions' }, { page_type: 0, exam_style: 'daily', show_reading_mode_toggle: true, show_card: true }],
    [
      { method: 'chapter_questions', exam_mode: '5' },
      { page_type: 7, exam_style: 'explain', show_reading_mode_toggle: false, show_card: true },
    ],
    [
      { method: 'chapter_questions', examMode: '4' },
      { page_type: 0, exam_style: 'vip', show_reading_mode_toggle: true, show_card: false },
    ],
    [
      { method: 'user_questions', type: '2' },
      { page_type: 2, exam_style: 'vip', show_reading_mode_toggle: true, show_card: true },
    ],
    [
      { method: 'user_questions', type: '-1' },
      { page_type: -1, exam_style: 'vip', show_reading_mode_toggle: false, show_card: true },
    ],
    [
      { method: 'user_questions', type: '3', exam_mode: '5' },
      { page_type: 3, exam_style: 'explain', show_reading_mode_toggle: true, show_card: true },
    ],
  ])('%j', (query, expected) => {
    expect(pageKind(query)).toEqual(expected)
  })

  it.each([
    [{ index: 11 }, 4, 12],
    [{ index: 0 }, 4, 1],
    [{ index: -1 }, 4, 5],
    [{}, 2, 3],
    [null, 0, 1],
  ])('question %j at position %i is number %i', (question, position, number) => {
    expect(questionNumber(question, position)).toBe(number)
  })
})

const chapter = { method: 'chapter_questions', exam_mode: '1' }
const daily = { method: 'daily_exercise_questions' }

describe('going past the last loaded question', () => {
  it.each([
    // [number of the last loaded question, total, list switch, question switch, params, node_explain, decision]
    ['10 of 25 with summaries on: summary', 10, 25, undefined, undefined, chapter, true, 'summary'],
    ['20 of 25: summary', 20, 25, 1, undefined, chapter, true, 'summary'],
    ['10 of 25 with the mode off: next window', 10, 25, 1, undefined, chapter, false, 'load'],
    ['15 of 25 (not a multiple of ten): next window', 15, 25, 1, undefined, chapter, true, 'load'],
    ['25 of 25: end, even with summaries on', 25, 25, 1, undefined, chapter, true, 'end'],
    ['30 of 30 (a multiple of ten and the last): end', 30, 30, 1, undefined, chapter, true, 'end'],
    ['a total of 0 ends at once', 10, 0, 1, undefined, chapter, true, 'end'],
    ['the list switches summaries off', 10, 25, 0, 1, chapter, true, 'load'],
    ['the question switches them off when the list is silent', 10, 25, undefined, 0, chapter, true, 'load'],
    ['the list wins over the question', 10, 25, '1', 0, chapter, true, 'summary'],
    ['the daily exercise always ends', 3, 25, 1, undefined, daily, true, 'end'],
  ])('%s', (_, number, total, listSwitch, questionSwitch, params, nodeExplain, decision) => {
    const question = { index: number - 1, is_show_node: questionSwitch }
    const data = { total_entries: total, is_show_node: listSwitch }
    expect(passDecision(question, data, params, { nodeExplain })).toBe(decision)
  })

  it('summaries never apply in the daily exercise, and the camel-case switch is read', () => {
    expect(nodeSummaryApplies({ index: 9 }, { total_entries: 25 }, daily)).toBe(false)
    expect(nodeSummaryApplies({ index: 9 }, { total_entries: 25, isShowNode: 0 }, chapter)).toBe(false)
    expect(nodeSummaryApplies({ index: 9 }, { total_entries: 0 }, chapter)).toBe(true)
    expect(isSequenceEnd({ index: 8 }, {}, chapter)).toBe(true)
  })
})

describe('addresses and parameters', () => {
  const list = { param_data: '{"exam_mode":1,"chapter_id":7}', url: 'app://questions/node_result?param_data=SERVICE&chapter_id=7' }

  it('the result address: the page parameters, the list param_data, then the url query winning', () => {
    const address = resultAddress(
      { method: 'chapter_questions', chapter_id: '3', answer_position: '9', title: '第一章 总论' },
      { ...list, url: 'app://questions/complete_result?chapter_id=7' },
    )
    expect(address).toBe(
      'app://questions/complete_result?method=chapter_questions&answer_position=9&title=%E7%AC%AC%E4%B8%80%E7%AB%A0%20%E6%80%BB%E8%AE%BA' +
        '&param_data=%7B%22exam_mode%22%3A1%2C%22chapter_id%22%3A7%7D&chapter_id=7',
    )
  })

  it('a summary adds close=1; the url query still wins over every page value', () => {
    expect(resultAddress({ method: 'm' }, list, { close: true })).toBe('app://questions/node_result?method=m&close=1&param_data=SERVICE&chapter_id=7')
    expect(resultAddress({ method: 'm' }, { ...list, url: 'app://questions/node_result?close=0' }, { close: true })).toContain('close=0')
  })

  it('no url means nowhere to go', () => {
    expect(resultAddress({ method: 'm' }, { param_data: 'x' })).toBe('')
    expect(resultAddress({ method: 'm' }, { url: '   ' })).toBe('')
  })

  it('the next window asks for the question after the last loaded (index + 2)', () => {
    expect(nextWindowParams({ method: 'm', answer_position: '1' }, list, { index: 9 })).toEqual({
      method: 'm',
      answer_position: 11,
      param_data: list.param_data,
    })
  })

  it('the backward reload from the first loaded question of index 30 asks for position 30', () => {
    expect(backwardParams({ method: 'm', answer_position: '41' }, list, { index: 30 })).toEqual({
      method: 'm',
      answer_position: 30,
      param_data: list.param_data,
    })
  })

  it('the node report: the parameters without answer_position, the last question and its context', () => {
    const sent = nodeReportParams({ method: 'm', answer_position: '1', chapter_id: '3' }, list, { id: 77 }, { chapter_menu_id: 5 })
    expect(sent).toEqual({ method: 'm', chapter_id: '3', chapter_question_id: 77, param_data: list.param_data, chapter_menu_id: 5 })
  })

  it('the card opens at the current position in the sequence exam mode', () => {
    expect(cardOpenParams({ method: 'm', answer_position: '1' }, { index: 36 }, 1)).toEqual({ method: 'm', answer_position: 37, exam_mode: 1 })
  })
})

describe('forward swipes', () => {
  it.each([
    ['a touch of 20 px left alone does not count', { dragDx: -20, dragDy: 2 }, false],
    ['with a pager shift of 12 px left it does', { dragDx: -20, dragDy: 2, pagerDx: -12, pagerDy: 3 }, true],
    ['a pager shift of 11 px is not enough', { pagerDx: -11, pagerDy: 0 }, false],
    ['a pager shift smaller than its vertical shift is not a swipe', { pagerDx: -14, pagerDy: 20 }, false],
    ['a drag of 25 px left counts in any case', { dragDx: -25, dragDy: 10 }, true],
    ['a drag of 24 px does not', { dragDx: -24, dragDy: 0 }, false],
    ['a drag mostly vertical does not', { dragDx: -30, dragDy: 31 }, false],
    ['a drag to the right does not', { dragDx: 40, dragDy: 0, pagerDx: 20 }, false],
    ['nothing measured', {}, false],
  ])('%s', (_, moves, expected) => {
    expect(isForwardSwipe(moves)).toBe(expected)
  })
})
