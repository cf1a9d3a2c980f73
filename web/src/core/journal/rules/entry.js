// What the journal keeps of one answer: the answer with its time, its
// verdict and the sequence it was given in, and one copy of the question as
// it was shown (stem, options, correct answer, analysis), without the
// learner's marks on it.
import { isQuestionAnsweredCorrect } from '../../engine/types.js'
import { text } from '../../values.js'

// The learner's own fields of a loaded record: not part of the question.
const LEARNER_FIELDS = ['user_answer', 'select_user_answer', 'btest_answers', 'is_collect', 'isCollect', 'expand_explain']

// A field the page keeps on a record for itself: the learner's own, or any
// the page adds (a fold opened, a rating given, comments being fetched),
// which it names with a leading underscore; the service names none so.
export const isViewState = (name) => LEARNER_FIELDS.includes(name) || name.startsWith('_')

// The record as plain data, without the page's own fields.
export function shownCopy(question) {
  const copy = JSON.parse(JSON.stringify(question ?? {}))
  for (const name of Object.keys(copy)) if (isViewState(name)) delete copy[name]
  return copy
}

// Right, wrong, or null where the page does not judge and the question
// came without its correct answer (an exam's).
export function verdictOf(question, answer, judged) {
  if (!judged && text(question?.answer) === '') return null
  return isQuestionAnsweredCorrect(question, answer)
}

// The sequence an answer belongs to: the page kind, the title the page
// showed, and the query values that name the examination, course, chapter
// or paper.
const CONTEXT_PARAMS = ['method', 'examination_id', 'course_id', 'chapter_id', 'chapter_menu_id', 'paper_id', 'year_menu_id', 'exam_mode']
export function sequenceContext({ kind, title, params }) {
  const context = { kind, title: text(title) }
  for (const name of CONTEXT_PARAMS) if (params?.[name] !== undefined && params[name] !== '') context[name] = params[name]
  return context
}

export function journalEntry({ question, answer, right, at, context }) {
  const id = question.id
  return {
    answer: { key: `${at}:${id}`, at, question_id: id, answer: text(answer), right, context },
    question: { id, shown_at: at, record: shownCopy(question), context },
  }
}
