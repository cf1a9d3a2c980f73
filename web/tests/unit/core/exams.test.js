// The exam page's pure rules: the count-down's text and its one-at-a-time
// restart on a fake clock, where a window opens, the looks without judging,
// the card's entries and the hand-in question.
import { describe, expect, it } from 'vitest'
import {
  createCountdown,
  examBtestState,
  examCardLook,
  examConfirmReady,
  examConfirmShown,
  examOptionState,
  formatCountdown,
  handInQuestion,
  settleOnLast,
} from '../../../src/core/exams.js'
import { windowStart } from '../../../src/core/practice/sequence.js'

// A clock whose seconds pass only when the test says so.
function fakeClock() {
  const timers = new Map()
  let next = 1
  return {
    setInterval(fn) {
      timers.set(next, fn)
      return next++
    },
    clearInterval(id) {
      timers.delete(id)
    },
    tick(n = 1) {
      for (let i = 0; i < n; i += 1) for (const fn of [...timers.values()]) fn()
    },
    get running() {
      return timers.size
    },
  }
}

describe('the count-down text', () => {
  it.each([
    [3725, '01:02:05'],
    [0, '00:00:00'],
    [59, '00:00:59'],
    [86400 + 61, '24:01:01'],
    [360000, '100:00:00'],
    [undefined, '00:00:00'],
    ['abc', '00:00:00'],
    [-5, '00:00:00'],
  ])('%s seconds read %s', (seconds, shown) => expect(formatCountdown(seconds)).toBe(shown))
})

describe('the count-down on a fake clock', () => {
  const run = () => {
    const clock = fakeClock()
    const shown = []
    const countdown = createCountdown((t) => shown.push(t), clock)
    return { clock, shown, countdown }
  }

  it('3725 shows 01:02:05 at once and 01:02:04 a second later', () => {
    const { clock, shown, countdown } = run()
    countdown.start(3725)
    expect(shown).toEqual(['01:02:05'])
    clock.tick()
    expect(shown.at(-1)).toBe('01:02:04')
  })

  it('from 2 it reaches 00:00:00 and stops there; nothing else happens', () => {
    const { clock, shown, countdown } = run()
    countdown.start(2)
    clock.tick(5)
    expect(shown).toEqual(['00:00:02', '00:00:01', '00:00:00', '00:00:00'])
    expect(clock.running).toBe(0)
    expect(countdown.running).toBe(false)
  })

  it('0 shows 00:00:00 and stays there', () => {
    const { clock, shown, countdown } = run()
    countdown.start(0)
    clock.tick(3)
    expect(new Set(shown)).toEqual(new Set(['00:00:00']))
    expect(clock.running).toBe(0)
  })

  it('three restarts in a row leave one count-down, from the last figure', () => {
    const { clock, shown, countdown } = run()
    countdown.start(600)
    clock.tick()
    countdown.start(500)
    countdown.start(400)
    expect(clock.running).toBe(1)
    clock.tick()
    expect(shown.at(-1)).toBe('00:06:39')
  })

  it('stop ends it', () => {
    const { clock, countdown } = run()
    countdown.start(10)
    countdown.stop()
    expect(clock.running).toBe(0)
  })
})

const q = (index, extra = {}) => ({ id: 100 + index, index, style_type: 'ATEST', answer: 'A', ...extra })

describe('where a window opens', () => {
  const list = [q(10), q(11), q(12), q(13)]
  it.each([
    ['answer_position 12 with no_skip_next 0: the question after it', { answer_position: 12, no_skip_next: 0 }, 2],
    ['answer_position 12 with no_skip_next 1: that question', { answer_position: 12, no_skip_next: 1 }, 1],
    ['answer_position on the last one with no_skip_next 0 stays on it', { answer_position: 14, no_skip_next: 0 }, 3],
    ['a position not loaded: the first', { answer_position: 40 }, 0],
    ['no position: the first', {}, 0],
  ])('replacing, %s', (_, body, at) => expect(windowStart(list, body, { append: false })).toBe(at))

  it('appending: the first new question, the last one when its index occurs twice', () => {
    const combined = [q(0), q(1), q(2), q(2), q(3)]
    expect(windowStart(combined, {}, { append: true, firstNew: q(2) })).toBe(3)
    expect(windowStart([q(0), q(1), q(20), q(21)], {}, { append: true, firstNew: q(20) })).toBe(2)
  })

  it.each([
    [{ current_page: 1, total_page: 3 }, {}, 'load'],
    [{ current_page: 3, total_page: 3 }, {}, 'check'],
    [{ current_page: 3, total_page: 3 }, { method: 'daily_exercise_questions' }, 'load'],
    [{ current_page: 4, total_page: 3 }, {}, 'none'],
  ])('a drag settling on the last loaded question of %o goes: %s', (data, params, step) => expect(settleOnLast(data, params)).toBe(step))
})

describe('looks without judging', () => {
  it('a submitted wrong answer is as blue as a right one; before submitting the selection shows', () => {
    expect(examOptionState(q(0, { user_answer: 'B' }), 'B')).toBe('active')
    expect(examOptionState(q(0, { user_answer: 'B' }), 'A')).toBe('')
    expect(examOptionState(q(0, { answer: 'AC', select_user_answer: 'C' }), 'C')).toBe('active')
  })

  it('a BTEST letter is outlined as chosen before and after submitting, never right or wrong', () => {
    const b = q(0, { style_type: 'BTEST', answer: 'A,B,C', test_items: [{}, {}, {}], btest_answers: ['A', '', 'D'] })
    expect(examBtestState(b, 0, 'A')).toBe('mutiActive')
    expect(examBtestState(b, 2, 'D')).toBe('mutiActive')
    expect(examBtestState(b, 1, 'B')).toBe('')
    const answered = { ...b, user_answer: 'D,E,C', btest_answers: [] }
    expect(examBtestState(answered, 0, 'D')).toBe('mutiActive')
    expect(examBtestState(answered, 0, 'A')).toBe('')
  })

  it.each([
    ['an ATEST whose answer has two letters', q(0, { answer: 'AB' }), true],
    ['a single choice', q(0), false],
    ['an answered multiple choice', q(0, { answer: 'AB', user_answer: 'AB' }), false],
    ['a BTEST with a one-letter answer', q(0, { style_type: 'BTEST', answer: 'A', test_items: [{}] }), true],
    ['an answered BTEST', q(0, { style_type: 'BTEST', answer: 'A,B', user_answer: 'A,B' }), true],
    ['a text question', q(0, { style_type: 'TKTEST', answer: '' }), true],
  ])('confirm shown for %s: %s', (_, question, shown) => expect(examConfirmShown(question)).toBe(shown))

  it('a BTEST confirm is blue once every sub-item has a choice', () => {
    const b = (slots) => q(0, { style_type: 'BTEST', answer: 'A,B,C', test_items: [{}, {}, {}], btest_answers: slots })
    expect(examConfirmReady(b(['A']))).toBe(false)
    expect(examConfirmReady(b(['A', '', 'B']))).toBe(false)
    expect(examConfirmReady(b(['A', 'C', 'B']))).toBe(true)
    expect(examConfirmReady(q(0, { answer: 'AB', select_user_answer: '' }))).toBe(false)
    expect(examConfirmReady(q(0, { answer: 'AB', select_user_answer: 'A' }))).toBe(true)
  })
})

describe('the card and the hand-in', () => {
  it.each([
    [1, 'answered'],
    [0, 'answered'],
    ['1', 'answered'],
    [-1, 'unanswered'],
    [2, 'hidden'],
    [undefined, 'hidden'],
    ['', 'hidden'],
  ])('status %s looks %s', (status, look) => expect(examCardLook(status)).toBe(look))

  it('the hand-in question names the unanswered count', () => {
    expect(handInQuestion(3)).toBe('有3道题没做，确定交卷吗？')
    expect(handInQuestion(0)).toBe('有0道题没做，确定交卷吗？')
  })
})
