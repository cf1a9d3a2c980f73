import { describe, it, expect } from 'vitest'
import { dueToday, endOfDay, rescheduled } from '../../../../src/core/journal/rules/due.js'

// A fake clock: local times, so "today" is the learner's day.
const at = (day, hour, minute = 0) => new Date(2026, 2, day, hour, minute).getTime()
const DAY = 86400000

describe("today's review", () => {
  it('schedules only what was answered wrongly', () => {
    expect(rescheduled(null, 7, true, at(1, 9))).toBeNull()
    const card = rescheduled(null, 7, false, at(1, 9))
    expect(card).toMatchObject({ question_id: 7, lapses: 0, reps: 1, last_review: at(1, 9) })
    // Again keeps it within the day, in minutes
    expect(card.due).toBeGreaterThan(at(1, 9))
    expect(card.due).toBeLessThan(at(1, 9, 30))
    expect(dueToday([card], at(1, 9))).toEqual([])
    expect(dueToday([card], at(1, 9, 30))).toEqual([card])
  })

  it('moves a question out as it is answered right, and back as it is missed', () => {
    let card = rescheduled(null, 1, false, at(1, 9))
    card = rescheduled(card, 1, true, at(1, 9, 10))
    card = rescheduled(card, 1, true, at(2, 9))
    expect(card.due).toBeGreaterThan(endOfDay(at(2, 9)))
    const later = rescheduled(card, 1, true, card.due)
    expect(later.due - card.due).toBeGreaterThan(card.due - at(2, 9) - DAY) // the gaps grow
    const missed = rescheduled(later, 1, false, later.due)
    expect(missed.lapses).toBe(1)
    expect(missed.due).toBeLessThan(endOfDay(later.due))
  })

  it.each([
    ['scheduled for this morning', at(5, 8), 3, true],
    ['scheduled for late tonight', at(5, 23, 59), 3, true],
    ['scheduled for midnight', at(6, 0), 1, false],
    ['overdue for days', at(1, 12), 2, true],
    ['scheduled for next week', at(12, 9), 7, false],
    ['in a learning step that came', at(5, 9, 59), 0, true],
    ['in a learning step still ahead', at(5, 10, 10), 0, false],
  ])('chooses a card %s', (_, due, scheduled_days, chosen) => {
    expect(dueToday([{ question_id: 1, due, scheduled_days }], at(5, 10))).toHaveLength(chosen ? 1 : 0)
  })

  it('gives the longest waiting first, ties by question', () => {
    const cards = [
      { question_id: 'b', due: at(5, 9), scheduled_days: 2 },
      { question_id: 'c', due: at(3, 9), scheduled_days: 2 },
      { question_id: 'a', due: at(5, 9), scheduled_days: 2 },
      { question_id: 'd', due: at(7, 9), scheduled_days: 2 },
    ]
    expect(dueToday(cards, at(5, 10)).map((card) => card.question_id)).toEqual(['c', 'a', 'b'])
  })
})
