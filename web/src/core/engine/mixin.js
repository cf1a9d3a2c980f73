// The answering engine's page-facing operations, mixed into a page record:
//
//   definePage({
//     data: () => ({ ...engineData(), ...ownFields }),
//     ...engineMethods,
//     next() { ... },              // required: "下一题"
//     showMessageDialog(opts) {},  // optional, see below
//   })
//
// What the page provides:
// - `data.params`: the page's normalised query (engineData starts it empty).
//   Copied into every answer and redo request.
// - `data.questions_data`: the last successful `questions/list` body, whose
//   `chapter_questions` is the loaded window, prepared on arrival with
//   `prepareQuestionWindow`; its `param_data` is sent back with every
//   answer, redo and favourite. The page loads and replaces it; the engine
//   only writes single records inside it.
// - `data.questions_current` / `data.current_index`: the current question and
//   its window position. The page moves them; the engine keeps
//   `questions_current` in step when it writes that record.
// - `next()`: "下一题". Called 300 ms after a submitted answer judged right
//   while `auto_next` is on; the timer is not cancelled.
// - `showMessageDialog({ title, content, confirmText })` (optional): the
//   page's message dialog for the type description; without it the
//   platform's modal shows it.
//
// What the engine provides:
// - `engineData()`: fresh fields `params`, `questions_data`,
//   `questions_current`, `current_index`, and the study modes
//   `is_reading_mode`, `auto_next`, `light_model`, `font_model`,
//   `node_explain` read from storage (`loadStudyModes()` reads them again).
// - `engineMethods`, each taking the question card's events as they come
//   ({ detail }) or plain arguments:
//     checkAnswer(option | event, styleType, subIndex)   card `check`
//     inputAnswer(value | event)                         card `input`
//     answerQuestion()                                   card `confirm`
//     resetSingleQuestion(question | event)              card `redo`, settings "重做本题" (current question without one)
//     toggleExpandExplain(question | event)              card `fold`
//     toggleCollect()                                    footer favourite
//     questionTypeDescription()                          help icon of the progress line
//     setQuestion(question, selection, answer), patchQuestionById(id, fields)   storing records
//     postAnswer(question, answer), submitAnswer(question, answer, selection)   used by the above
//     loadStudyModes()
// Every refusal is a toast and changes nothing. An answer is stored before
// it is sent and its request is not awaited; redo and favourite change the
// record only after the service agreed.
import { collectQuestion, questionTypeExplanation, resetQuestion, sendAnswer } from '../api/practice.js'
import { showModal, showToast } from '../ui.js'
import { firstNonEmpty, isBlank, readFlag, text } from './fields.js'
import { appendQuestionContextParams } from './sequence.js'
import { getDisplayUserAnswer, isQuestionAnswered, isTextAnswerWithinLimit } from './states.js'
import {
  answerPayload, isMultiChoiceQuestion, isQuestionAnsweredCorrect, isSingleChoiceQuestion, styleTypeOf,
} from './types.js'
import { readStudyModes } from './studyModes.js'

export const AUTO_NEXT_DELAY_MS = 300

export const ENGINE_TEXTS = Object.freeze({
  answeredTap: '本题已答，不可更改答案',
  answeredConfirm: '本题已答，不可重复提交',
  readingMode: '背题模式下不可作答，请先在设置中关闭',
  emptyAnswer: '请先作答',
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

export function engineData(storage) {
  return {
    params: {},
    questions_data: {},
    questions_current: null,
    current_index: 0,
    ...readStudyModes(storage),
  }
}

const windowOf = (vm) => {
  const list = vm.data.questions_data?.chapter_questions
  return Array.isArray(list) ? list : []
}

// The list's `param_data`, or empty.
const listParamData = (vm) => text(vm.data.questions_data?.param_data)

// Records are the same question when their `index` matches; without an
// index, when their `id` does.
function sameQuestion(a, b) {
  if (!a || !b) return false
  if (!isBlank(a.index) && !isBlank(b.index)) return String(a.index) === String(b.index)
  if (!isBlank(a.id) && !isBlank(b.id)) return String(a.id) === String(b.id)
  return false
}

// The question an operation acts on: the one an event or call names, else
// the current one.
function targetQuestion(vm, given) {
  const named = given && typeof given === 'object' && 'detail' in given ? given.detail?.question : given
  if (named && typeof named === 'object' && (!isBlank(named.id) || !isBlank(named.index))) {
    return windowOf(vm).find((q) => sameQuestion(q, named)) || named
  }
  return vm.data.questions_current || null
}

const isCollected = (q) => readFlag(firstNonEmpty(q, ['is_collect', 'isCollect']))

// Writes `fields` into every loaded record for which `matches` holds, and
// into the current question when it is one of them.
function patchMatching(vm, matches, fields) {
  const patch = {}
  let first = null
  windowOf(vm).forEach((record, i) => {
    if (!matches(record)) return
    const next = { ...record, ...fields }
    patch[`questions_data.chapter_questions[${i}]`] = next
    if (!first || i === vm.data.current_index) first = next
  })
  const current = vm.data.questions_current
  // A late answer about another question never takes the current slot.
  if (current && matches(current)) patch.questions_current = first || { ...current, ...fields }
  else if (!current && first) patch.questions_current = first
  return vm.setData(patch)
}

// A page may word a message its own way: its `engineTexts` (by key of
// ENGINE_TEXTS) wins over the engine's.
const say = (vm, key) => vm.engineTexts?.[key] ?? ENGINE_TEXTS[key]

// The slot list of a BTEST after choosing `letter` for sub-item `subIndex`
// (an earlier choice there is replaced).
export function btestSlotsWith(q, subIndex, letter) {
  const slot = Math.max(0, Math.trunc(Number(subIndex) || 0))
  const slots = Array.from(Array.isArray(q?.btest_answers) ? q.btest_answers : [], (item) => text(item))
  while (slots.length < slot) slots.push('')
  slots[slot] = text(letter)
  return slots
}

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

export const engineMethods = {
  loadStudyModes() {
    return this.setData(readStudyModes())
  },

  // Stores a question: merges the fields of `question` (a whole record or a
  // part of one carrying its `index` or `id`), and `select_user_answer` /
  // `user_answer` when `selection` / `answer` are given, into every loaded
  // record of the same question, and makes it current.
  setQuestion(question, selection, answer) {
    if (!question || typeof question !== 'object') return Promise.resolve()
    const fields = { ...question }
    if (selection !== undefined && selection !== null) fields.select_user_answer = text(selection)
    if (answer !== undefined && answer !== null) fields.user_answer = text(answer)
    return patchMatching(this, (record) => sameQuestion(record, question), fields)
  },

  patchQuestionById(id, fields) {
    if (isBlank(id)) return Promise.resolve()
    return patchMatching(this, (record) => !isBlank(record?.id) && String(record.id) === String(id), { ...fields })
  },

  // A tap on an option letter; `subIndex` names the sub-item of a BTEST.
  checkAnswer(option, styleType, subIndex) {
    const tap = readOptionTap(option, styleType, subIndex)
    const q = this.data.questions_current
    if (!q || !tap.letter) return
    if (isQuestionAnswered(q)) return showToast(say(this, 'answeredTap'))
    if (this.data.is_reading_mode) return showToast(say(this, 'readingMode'))
    if (isSingleChoiceQuestion(q, tap.styleType)) return this.submitAnswer(q, tap.letter)
    if (styleTypeOf(q, tap.styleType) === 'BTEST') {
      return this.setQuestion({ index: q.index, id: q.id, btest_answers: btestSlotsWith(q, tap.subIndex, tap.letter) })
    }
    if (isMultiChoiceQuestion(q, tap.styleType)) {
      const letters = text(q.select_user_answer).split('').filter(Boolean)
      const at = letters.indexOf(tap.letter)
      if (at >= 0) letters.splice(at, 1)
      else letters.push(tap.letter)
      return this.setQuestion({ index: q.index, id: q.id }, letters.sort().join(''))
    }
    return undefined
  },

  // Text typed into the answer box of a text question.
  inputAnswer(value) {
    const q = this.data.questions_current
    const typed = readTypedValue(value)
    if (!q || !isTextAnswerWithinLimit(typed)) return undefined
    return this.setQuestion({ index: q.index, id: q.id }, typed)
  },

  // " 确认回答 " of multiple-choice, BTEST and text questions.
  answerQuestion() {
    const q = this.data.questions_current
    if (!q) return undefined
    if (this.data.is_reading_mode) return showToast(say(this, 'readingMode'))
    if (isQuestionAnswered(q)) return showToast(say(this, 'answeredConfirm'))
    const candidate = answerPayload(q)
    if (candidate === '') return showToast(say(this, 'emptyAnswer'))
    return this.submitAnswer(q, candidate, '')
  },

  // Records the answer locally first (the learner sees the result at once and
  // cannot submit twice), sends it without waiting, and moves on after a
  // right answer when auto-next is on.
  submitAnswer(q, answer, selection) {
    const stored = this.setQuestion({ index: q.index, id: q.id }, selection, answer)
    this.postAnswer(q, answer)
    if (this.data.auto_next && isQuestionAnsweredCorrect(q, answer)) {
      setTimeout(() => this.next?.(), AUTO_NEXT_DELAY_MS)
    }
    return stored
  },

  // Sends one answer; its result is not read.
  postAnswer(question, answer) {
    const payload = appendQuestionContextParams(
      {
        ...(this.data.params || {}),
        param_data: listParamData(this),
        answer_position: question.index,
        chapter_question_id: question.id,
        answer: text(answer),
      },
      question,
    )
    return sendAnswer(payload)
  },

  async resetSingleQuestion(given) {
    const q = targetQuestion(this, given)
    if (!q || isBlank(q.id)) return
    if (this.data.is_reading_mode) {
      showToast(say(this, 'redoReading'))
      return
    }
    if (getDisplayUserAnswer(q, false) === '') {
      showToast(say(this, 'redoUnanswered'))
      return
    }
    const params = { ...(this.data.params || {}) }
    delete params.answer_position
    params.param_data = listParamData(this)
    params.chapter_question_id = q.id
    const type = styleTypeOf(q)
    if (type === 'JDTEST' || type === 'TKTEST') params.answer_status = -1
    const result = await resetQuestion(appendQuestionContextParams(params, q))
    if (!result.ok) {
      showToast(result.reason || say(this, 'redoFailed'))
      return
    }
    await this.setQuestion({ index: q.index, id: q.id, user_answer: '', select_user_answer: '', btest_answers: [] })
    showToast(say(this, 'redoDone'))
  },

  async toggleCollect() {
    const q = this.data.questions_current
    if (!q || isBlank(q.id)) return
    const adding = !isCollected(q)
    const params = appendQuestionContextParams({ chapter_question_id: q.id, is_add: adding ? 1 : 0 }, q)
    const paramData = listParamData(this)
    if (paramData) params.param_data = paramData
    const result = await collectQuestion(params)
    if (!result.ok) {
      showToast(result.reason || say(this, 'collectFailed'))
      return
    }
    await this.setQuestion({ index: q.index, id: q.id, is_collect: adding ? 1 : 0, isCollect: adding })
    showToast(say(this, adding ? 'collectAdded' : 'collectRemoved'))
  },

  // The fold of the other-options analysis of one question (a local mark).
  toggleExpandExplain(given) {
    const q = targetQuestion(this, given)
    if (!q) return Promise.resolve()
    return this.setQuestion({ index: q.index, id: q.id, _expand_explain_show: !q._expand_explain_show })
  },

  // Explains the current question's type in the page's message dialog.
  async questionTypeDescription() {
    const q = this.data.questions_current
    if (!q) return
    const params = appendQuestionContextParams({ chapter_question_id: q.id }, q)
    const result = await questionTypeExplanation(params)
    if (!result.ok) return
    const dialog = { title: ENGINE_TEXTS.typeTitle, content: result.explanation, confirmText: ENGINE_TEXTS.typeButton }
    if (typeof this.showMessageDialog === 'function') this.showMessageDialog(dialog)
    else showModal(dialog.title, dialog.content, false, dialog.confirmText)
  },
}
