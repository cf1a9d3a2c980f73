// The answer card's pure rules: merging pages around the position, paging
// flags, the next and previous positions, figures, redo visibility, entry
// looks and the wheel and touch gestures that ask for earlier positions.
import { describe, expect, it } from 'vitest'
import {
  applyCardPage,
  cardEntryStyle,
  cardFigures,
  mergeCardList,
  nextCardPosition,
  pagingAfter,
  previousCardPosition,
  redoActions,
  touchPullRefreshes,
  wheelStep,
} from '../../../../src/core/practice/card.js'

const entries = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => ({ answer_position: from + i, status: 1, url: `u${from + i}` }))
const positions = (list) => list.map((e) => e.answer_position)

describe('merging card pages', () => {
  it.each([
    ['replace keeps only the new page', entries(1, 3), entries(11, 12), 'replace', [11, 12]],
    ['append puts the new page after the held one', entries(1, 3), entries(4, 5), 'append', [1, 2, 3, 4, 5]],
    ['prepend puts it in front', entries(51, 53), entries(41, 50), 'prepend', [41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53]],
    ['a prepended page overlapping the held one is not doubled', entries(51, 55), entries(46, 53), 'prepend', [46, 47, 48, 49, 50, 51, 52, 53, 54, 55]],
    ['an appended overlap keeps the first occurrence', entries(1, 5), entries(4, 7), 'append', [1, 2, 3, 4, 5, 6, 7]],
    ['entries without a position are dropped', [{ status: 1 }, { answer_position: '' }, ...entries(1, 1)], [{ answer_position: null }], 'append', [1]],
    ['a position given as text equals the number', entries(1, 2), [{ answer_position: '2' }, { answer_position: '3' }], 'append', [1, 2, '3']],
    ['a missing list is empty', null, undefined, 'append', []],
  ])('%s', (_, held, incoming, mode, expected) => {
    expect(positions(mergeCardList(held, incoming, mode))).toEqual(expected)
  })

  it('the first occurrence wins: the held entry stays when a later page repeats it', () => {
    const merged = mergeCardList([{ answer_position: 5, status: 0 }], [{ answer_position: 5, status: 1 }], 'append')
    expect(merged).toEqual([{ answer_position: 5, status: 0 }])
  })

  it('cardData becomes the whole answer with the merged list', () => {
    const next = applyCardPage({ card_list: entries(1, 2), right_num: 1 }, { card_list: entries(3, 3), right_num: 2, current_page: 2 }, 'append')
    expect(next.right_num).toBe(2)
    expect(next.current_page).toBe(2)
    expect(positions(next.card_list)).toEqual([1, 2, 3])
  })
})

describe('paging flags', () => {
  it.each([
    ['first of three', { current_page: 1, total_page: 3 }, { hasPrevious: false, hasNext: true }],
    ['middle page', { current_page: 2, total_page: 3 }, { hasPrevious: true, hasNext: true }],
    ['last page', { currentPage: 3, totalPage: 3 }, { hasPrevious: true, hasNext: false }],
    ['no page figures keep the flags', {}, { hasPrevious: true, hasNext: true }],
    ['a total without a current page keeps hasNext', { total_page: 3 }, { hasPrevious: true, hasNext: true }],
  ])('%s', (_, body, expected) => {
    expect(pagingAfter(body, { hasPrevious: true, hasNext: true })).toEqual(expected)
  })
})

describe('positions to ask for', () => {
  it('at the bottom with entries up to 100 of 101 asks for 101; with 101 held, none', () => {
    expect(nextCardPosition(entries(91, 100), 101)).toBe(101)
    expect(nextCardPosition(entries(91, 101), 101)).toBeNull()
  })
  it('nothing held asks for position 0 (the service gives the first page)', () => {
    expect(nextCardPosition([], 10)).toBe(0)
  })
  it('at the top with entries from 51 asks for 50; from 1, none', () => {
    expect(previousCardPosition(entries(51, 60))).toBe(50)
    expect(previousCardPosition(entries(1, 10))).toBeNull()
    expect(previousCardPosition([])).toBeNull()
  })
})

describe('figures, actions and looks', () => {
  it.each([
    [
      { right_num: 3, error_num: 1, unfinish_num: 6 },
      { answered: 4, accuracy: '75.00', right: 3, wrong: 1, unfinished: 6 },
    ],
    [
      { right_num: 1, error_num: 2 },
      { answered: 3, accuracy: '33.33', right: 1, wrong: 2, unfinished: 0 },
    ],
    [{}, { answered: 0, accuracy: '0.00', right: 0, wrong: 0, unfinished: 0 }],
  ])('figures of %j', (data, expected) => {
    expect(cardFigures(data)).toEqual(expected)
  })

  it.each([
    [
      { exam_mode: 6, method: 'chapter_questions' },
      { redoError: false, clear: false },
    ],
    [
      { exam_mode: 0, method: 'chapter_questions' },
      { redoError: false, clear: false },
    ],
    [{ method: 'chapter_questions' }, { redoError: false, clear: false }],
    [
      { exam_mode: 1, method: 'user_questions' },
      { redoError: false, clear: true },
    ],
    [
      { exam_mode: 1, method: 'chapter_questions' },
      { redoError: true, clear: true },
    ],
    [
      { examMode: '2', method: 'year_questions' },
      { redoError: true, clear: true },
    ],
    [
      { exam_mode: 4, method: 'sub_type_chapter_questions' },
      { redoError: true, clear: true },
    ],
  ])('redo actions of %j', (params, expected) => {
    expect(redoActions(params)).toEqual(expected)
  })

  it.each([
    [1, 'right'],
    [0, 'wrong'],
    [-1, 'none'],
    [2, 'empty'],
    ['', 'empty'],
    [undefined, 'empty'],
    ['1', 'right'],
  ])('status %j looks %s', (status, look) => {
    expect(cardEntryStyle(status)).toBe(look)
  })
})

describe('gestures for earlier positions', () => {
  const atTop = { atTop: true, triggered: false, hasPrevious: true }
  it('wheel movement at the top adds up in absolute value and loads at 20', () => {
    let state = wheelStep(0, { ...atTop, deltaY: -8 })
    expect(state).toEqual({ sum: 8, refresh: false })
    state = wheelStep(state.sum, { ...atTop, deltaY: 8 }) // turned down counts too
    expect(state).toEqual({ sum: 16, refresh: false })
    state = wheelStep(state.sum, { ...atTop, deltaY: 0, wheelDelta: -4 }) // older wheel delta, negated: 4 more makes 20
    expect(state).toEqual({ sum: 0, refresh: true })
  })
  it.each([
    ['away from the top the sum resets', { ...atTop, atTop: false, deltaY: -30 }, { sum: 0, refresh: false }],
    ['no movement resets', { ...atTop, deltaY: 0 }, { sum: 0, refresh: false }],
    ['nothing is gathered while a page is in flight', { ...atTop, triggered: true, deltaY: -30 }, { sum: 12, refresh: false }],
    ['nor without earlier pages', { ...atTop, hasPrevious: false, deltaY: -30 }, { sum: 12, refresh: false }],
  ])('%s', (_, event, expected) => {
    expect(wheelStep(12, event)).toEqual(expected)
  })
  it.each([
    [0, 100, 180, true],
    [2, 100, 180, true],
    [3, 100, 200, false],
    [0, 100, 179, false],
  ])('a touch starting at offset %i from %i to %i refreshes: %s', (top, from, to, expected) => {
    expect(touchPullRefreshes(top, from, to)).toBe(expected)
  })
})
