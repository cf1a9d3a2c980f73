import { describe, it, expect } from 'vitest'
import { createFigures } from '../../../../src/core/journal/rules/figures.js'

const at = (day, hour = 10) => new Date(2026, 2, day, hour).getTime()
const NOW = at(30, 12)

function figuresOf(answers, cards = []) {
  const figures = createFigures(NOW)
  answers.forEach((a) => figures.addAnswer(a))
  cards.forEach((c) => figures.addCard(c))
  return figures.result()
}

describe('the statistics figures', () => {
  it('counts right and wrong per day for 30 days, ending today', () => {
    const f = figuresOf([
      { at: at(30, 0), right: true },
      { at: at(30, 23), right: false },
      { at: at(1, 0), right: true },
      { at: at(1, 0) - 1, right: true }, // 31 days back: outside
      { at: at(15), right: null }, // an exam answer without a verdict
    ])
    expect(f.history.labels[29]).toBe('3/30')
    expect(f.history.labels[0]).toBe('3/1')
    expect([f.history.right[29], f.history.wrong[29], f.history.right[0]]).toEqual([1, 1, 1])
    expect(f.total).toBe(3)
  })

  it('gives the accuracy per chapter, the busiest first', () => {
    const c = (title, right) => ({ at: at(29), right, context: { title } })
    const f = figuresOf([c('第二章', true), c('第一章', true), c('第一章', false), c('第一章', false), { at: at(29), right: true }])
    expect(f.chapters).toEqual([
      { name: '第一章', right: 1, total: 3, rate: 1 / 3 },
      { name: '未分章节', right: 1, total: 1, rate: 1 },
      { name: '第二章', right: 1, total: 1, rate: 1 },
    ])
  })

  it('forecasts 14 days, with what is overdue falling due today', () => {
    const f = figuresOf([], [{ due: at(2) }, { due: at(30, 20) }, { due: at(31, 1) }, { due: at(30) + 14 * 86400000 }])
    expect(f.forecast.due.slice(0, 2)).toEqual([2, 1])
    expect(f.forecast.due.reduce((a, b) => a + b)).toBe(3)
  })

  it.each([
    ['no answers', [], 0],
    ['today and the two days before', [at(30), at(29), at(28), at(26)], 3],
    ['up to yesterday, not yet today', [at(29), at(28)], 2],
    ['a gap yesterday', [at(30), at(28)], 1],
    ['beyond the 30 days shown', Array.from({ length: 40 }, (_, i) => NOW - i * 86400000), 40],
  ])('counts the streak: %s', (_, times, streak) => {
    expect(figuresOf(times.map((t) => ({ at: t, right: true }))).streak).toBe(streak)
  })
})
