// Today's review as a question list: the journal's copies of the due
// questions, answered afresh, read by the question session as it reads the
// service's list answer.
import { dueQuestions } from './index.js'

export const REVIEW_TEXTS = Object.freeze({
  noQuestions: '今天没有需要复习的题',
  untitled: '今日复习',
  finished: '今日复习已完成',
})

export async function reviewWindow() {
  const copies = await dueQuestions()
  if (copies.length === 0) return { ok: false, code: 1, reason: REVIEW_TEXTS.noQuestions, body: {} }
  const list = copies.map((copy, index) => ({ ...copy.record, index }))
  return { ok: true, code: 0, reason: '', body: { chapter_questions: list, total_entries: list.length, examination_name: REVIEW_TEXTS.untitled } }
}
