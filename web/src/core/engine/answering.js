// The answering rules as decisions. Each function reads a question record
// and what the page knows, and returns what should happen as a value:
//
//   { tell, reason? }   refuse or report: the text of `tell` (a key of
//                       ENGINE_TEXTS, or the page's own wording for it), or
//                       the service's `reason` when it gave one
//   { store }           the fields to merge into every loaded record of that
//                       question (`index` and `id` name it)
//   { send }            the parameters of the call to make
//   { autoNext }        move on AUTO_NEXT_DELAY_MS after storing
//
// null means: nothing to do. Nothing here sends, shows, reads storage or
// starts a timer; the question session carries the decisions out.
import { firstNonEmpty, isBlank, readFlag, text } from './fields.js'
import { appendQuestionContextParams } from './sequence.js'
import { getDisplayUserAnswer, isQuestionAnswered, isTextAnswerWithinLimit } from './states.js'
import { answerPayload, btestComplete, isMultiChoiceQuestion, isQuestionAnsweredCorrect, isSingleChoiceQuestion, questionKind, styleTypeOf } from './types.js'

export const AUTO_NEXT_DELAY_MS = 300

export const ENGINE_TEXTS = Object.freeze({
  answeredTap: '本题已答，不可更改答案',
  answeredConfirm: '本题已答，不可重复提交',
  readingMode: '背题模式下不可作答，请先在设置中关闭',
  emptyAnswer: '请先作答',
  btestIncomplete: '请为每一小题选择答案',
  redoReading: '请切换答题模式，再进行重做',
  redoUnanswered: '本题未做答，无需重做',
  redoDone: '本题答案已清除，你可以重新答题',
  redoFailed: '重做失败',
  collectAdded: '收藏成功',
  collectRemoved: '已取消收藏',
  collectFailed: '收藏操作失败',
  typeTitle: '题型说明',
  typeButton: '知道了',
})

// How a page answers. `judged`: answers are checked against the key (auto-
// next only after a right one); without it (an exam) a submitted answer
// locks its text box, a BTEST is always answered slot by slot and auto-next
// moves on whatever the answer. `textLimit`: the most characters a text
// answer may have beyond the general limit.
export const JUDGED = Object.freeze({ judged: true, textLimit: Infinity })

const named = (q) => ({ index: q.index, id: q.id })

// ---- reading the card's events ---------------------------------------------

export function readOptionTap(option, styleType, subIndex) {
  if (option && typeof option === 'object' && option.detail && typeof option.detail === 'object') {
    const d = option.detail
    return { letter: text(d.option?.option ?? d.option), styleType: d.style_type ?? d.styleType, subIndex: d.subIndex ?? d.index }
  }
  const letter = option && typeof option === 'object' ? text(option.option) : text(option)
  return { letter, styleType, subIndex }
}

export function readTypedValue(value) {
  if (value && typeof value === 'object') return text(value.detail?.value ?? value.target?.value)
  return text(value)
}

// ---- which records --------------------------------------------------------

// Records are the same question when their `index` matches; without an
// index, when their `id` does.
export function sameQuestion(a, b) {
  if (!a || !b) return false
  if (!isBlank(a.index) && !isBlank(b.index)) return String(a.index) === String(b.index)
  if (!isBlank(a.id) && !isBlank(b.id)) return String(a.id) === String(b.id)
  return false
}

export const sameId = (id) => (record) => !isBlank(record?.id) && String(record.id) === String(id)

// The question an operation acts on: the one an event or call names (its
// loaded record when there is one), else the current one.
export function targetQuestion(list, current, given) {
  const named = given && typeof given === 'object' && 'detail' in given ? given.detail?.question : given
  if (named && typeof named === 'object' && (!isBlank(named.id) || !isBlank(named.index))) {
    return list.find((q) => sameQuestion(q, named)) || named
  }
  return current || null
}

// The setData patch that writes `fields` into every loaded record for which
// `matches` holds, and into the current question when it is one of them (a
// late answer about another question never takes the current slot).
export function recordPatch({ list, current, currentIndex }, matches, fields) {
  const patch = {}
  let first = null
  list.forEach((record, i) => {
    if (!matches(record)) return
    const next = { ...record, ...fields }
    patch[`questions_data.chapter_questions[${i}]`] = next
    if (!first || i === currentIndex) first = next
  })
  if (current && matches(current)) patch.questions_current = first || { ...current, ...fields }
  else if (!current && first) patch.questions_current = first
  return patch
}

// The fields a stored answer writes: the question's own, and the selection
// and the answer when given.
export function answerFields(question, selection, answer) {
  const fields = { ...question }
  if (selection !== undefined && selection !== null) fields.select_user_answer = text(selection)
  if (answer !== undefined && answer !== null) fields.user_answer = text(answer)
  return fields
}

// ---- answering --------------------------------------------------------------

// The slot list of a BTEST after choosing `letter` for sub-item `subIndex`
// (an earlier choice there is replaced).
export function btestSlotsWith(q, subIndex, letter) {
  const slot = Math.max(0, Math.trunc(Number(subIndex) || 0))
  const slots = Array.from(Array.isArray(q?.btest_answers) ? q.btest_answers : [], (item) => text(item))
  while (slots.length < slot) slots.push('')
  slots[slot] = text(letter)
  return slots
}

// An answer given: stored at once (the learner sees it and cannot give it
// twice), then sent; auto-next after a right one, or after any one unjudged.
export function submission(q, answer, selection, { autoNext, rules = JUDGED }) {
  return {
    store: answerFields(named(q), selection, answer),
    answer: text(answer),
    autoNext: Boolean(autoNext) && (!rules.judged || isQuestionAnsweredCorrect(q, answer)),
  }
}

// A tap on an option letter (`subIndex` names the sub-item of a BTEST).
export function tapDecision(q, tap, { readingMode, autoNext, rules = JUDGED }) {
  if (!q || !tap.letter) return null
  if (isQuestionAnswered(q)) return { tell: 'answeredTap' }
  const btest = styleTypeOf(q, tap.styleType) === 'BTEST'
  const slots = () => ({ store: { ...named(q), btest_answers: btestSlotsWith(q, tap.subIndex, tap.letter) } })
  if (btest && !rules.judged) return slots()
  if (readingMode) return { tell: 'readingMode' }
  if (isSingleChoiceQuestion(q, tap.styleType)) return submission(q, tap.letter, undefined, { autoNext, rules })
  if (btest) return slots()
  if (isMultiChoiceQuestion(q, tap.styleType)) {
    const letters = text(q.select_user_answer).split('').filter(Boolean)
    const at = letters.indexOf(tap.letter)
    if (at >= 0) letters.splice(at, 1)
    else letters.push(tap.letter)
    return { store: answerFields(named(q), letters.sort().join('')) }
  }
  return null
}

// Text typed into the answer box of a text question.
export function typedDecision(q, typed, { rules = JUDGED } = {}) {
  if (!q) return null
  if (!rules.judged && (isQuestionAnswered(q) || typed.length > rules.textLimit)) return null
  if (!isTextAnswerWithinLimit(typed)) return null
  return { store: answerFields(named(q), typed) }
}

// " 确认回答 " of multiple-choice, BTEST and text questions.
export function confirmDecision(q, { readingMode, autoNext, rules = JUDGED }) {
  if (!q) return null
  if (readingMode) return { tell: 'readingMode' }
  if (isQuestionAnswered(q)) return { tell: 'answeredConfirm' }
  const candidate = answerPayload(q)
  if (candidate === '') return { tell: 'emptyAnswer' }
  if (questionKind(q) === 'btest' && !btestComplete(q)) return { tell: 'btestIncomplete' }
  return submission(q, candidate, '', { autoNext, rules })
}

// The parameters of one answer: the page's, the list's param_data, where
// the question is, and the question's context.
export function answerParams(question, answer, { params, paramData }) {
  return appendQuestionContextParams(
    { ...(params || {}), param_data: paramData, answer_position: question.index, chapter_question_id: question.id, answer: text(answer) },
    question,
  )
}

// ---- redo, favourite, type help ---------------------------------------------

export function redoDecision(q, { readingMode, params, paramData }) {
  if (!q || isBlank(q.id)) return null
  if (readingMode) return { tell: 'redoReading' }
  if (getDisplayUserAnswer(q, false) === '') return { tell: 'redoUnanswered' }
  const send = { ...(params || {}) }
  delete send.answer_position
  send.param_data = paramData
  send.chapter_question_id = q.id
  const type = styleTypeOf(q)
  if (type === 'JDTEST' || type === 'TKTEST') send.answer_status = -1
  return { send: appendQuestionContextParams(send, q) }
}

// What the service's answer to a redo means.
export function redoOutcome(q, result) {
  if (!result.ok) return { tell: 'redoFailed', reason: result.reason }
  return { store: { ...named(q), user_answer: '', select_user_answer: '', btest_answers: [] }, tell: 'redoDone' }
}

const isCollected = (q) => readFlag(firstNonEmpty(q, ['is_collect', 'isCollect']))

export function collectDecision(q, { paramData }) {
  if (!q || isBlank(q.id)) return null
  const adding = !isCollected(q)
  const send = appendQuestionContextParams({ chapter_question_id: q.id, is_add: adding ? 1 : 0 }, q)
  if (paramData) send.param_data = paramData
  return { send, adding }
}

export function collectOutcome(q, adding, result) {
  if (!result.ok) return { tell: 'collectFailed', reason: result.reason }
  return { store: { ...named(q), is_collect: adding ? 1 : 0, isCollect: adding }, tell: adding ? 'collectAdded' : 'collectRemoved' }
}

export const typeHelpParams = (q) => (q ? appendQuestionContextParams({ chapter_question_id: q.id }, q) : null)

export const typeHelpDialog = (explanation) => ({ title: ENGINE_TEXTS.typeTitle, content: explanation, confirmText: ENGINE_TEXTS.typeButton })

// The fold of the other-options analysis of one question (a local mark).
export const foldFields = (q) => ({ ...named(q), _expand_explain_show: !q._expand_explain_show })
