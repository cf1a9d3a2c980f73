// The review schedule: FSRS (ts-fsrs) over the questions answered wrongly.
// A wrong answer rates Again, a right one Good; a question answered right
// before it was ever wrong has no schedule. Cards are kept as plain records
// (times in milliseconds) so the store holds them as they are.
import { createEmptyCard, fsrs, Rating } from 'ts-fsrs'
import { endOfDay, isDueToday } from './days.js'

export { endOfDay, isDueToday }

const scheduler = fsrs()

const toCard = (record) => ({
  ...record,
  due: new Date(record.due),
  last_review: record.last_review ? new Date(record.last_review) : undefined,
})

const toRecord = (questionId, card) => ({
  question_id: questionId,
  due: card.due.getTime(),
  stability: card.stability,
  difficulty: card.difficulty,
  elapsed_days: card.elapsed_days,
  scheduled_days: card.scheduled_days,
  learning_steps: card.learning_steps,
  reps: card.reps,
  lapses: card.lapses,
  state: card.state,
  last_review: card.last_review ? card.last_review.getTime() : null,
})

// The card after an answer given at `now` (ms), or null when the question
// needs none (right, and never wrong).
export function rescheduled(record, questionId, right, now) {
  if (!record && right) return null
  const at = new Date(now)
  const card = record ? toCard(record) : createEmptyCard(at)
  return toRecord(questionId, scheduler.next(card, at, right ? Rating.Good : Rating.Again).card)
}

// Today's review: the cards due today (isDueToday), the longest waiting
// first (then by question, so the order is stable).
export function dueToday(cards, now) {
  return cards.filter((card) => isDueToday(card, now)).sort((a, b) => a.due - b.due || String(a.question_id).localeCompare(String(b.question_id)))
}
