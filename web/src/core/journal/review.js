// Today's review as a question window: the journal's copies of the due
// questions, answered afresh. The question session shows them as they are;
// no service was asked, so there is no service answer to read.
import { dueQuestions } from './index.js'

export const REVIEW_TEXTS = Object.freeze({
  noQuestions: '今天没有需要复习的题',
  untitled: '今日复习',
  finished: '今日复习已完成',
})

// { questions, title }: the copies in the order due (none when nothing is
// due today).
export async function reviewWindow() {
  const copies = await dueQuestions()
  return { questions: copies.map((copy, index) => ({ ...copy.record, index })), title: REVIEW_TEXTS.untitled }
}
