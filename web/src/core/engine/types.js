// One row per question type (`style_type`). A row says how the type is
// answered (`kind`: choice, btest or text), whether it is multiple choice
// when its `answer` cannot tell, how an answer is normalised and judged,
// how its option letters are coloured and marked, and what the confirm
// button submits. Every rule of the client reads the row; nothing else looks
// at the type code.
import { text } from './fields.js'
import { normalizeBtestAnswerList, sortLetters } from './encodings.js'
import { btestOptionStateClass, canSubmitTextAnswer, choiceOptionIndicatorType, choiceOptionStateClass, isQuestionAnswered } from './states.js'

const sameText = (answer, correct) => answer === correct
const sameLetters = (answer, correct) => sortLetters(answer) === sortLetters(correct)
const sameBtestList = (answer, correct) => normalizeBtestAnswerList(answer).join(',') === normalizeBtestAnswerList(correct).join(',')

const preparedText = (q) => text(q?.select_user_answer)
// The chosen letters in slot order; slots without a choice are left out.
const btestSlotsJoined = (q) =>
  (Array.isArray(q?.btest_answers) ? q.btest_answers : [])
    .map((item) => text(item).trim())
    .filter(Boolean)
    .join(',')

const sub = (q) => (Array.isArray(q?.test_items) ? q.test_items.length : 0)
const slots = (q) => (Array.isArray(q?.btest_answers) ? q.btest_answers.length : 0)

// Whether every sub-item of a BTEST has a choice. Only then may it be
// confirmed: the answer leaves gaps out, so a gap would shift every later
// choice onto the sub-item before its own.
export const btestComplete = (q) => sub(q) > 0 && slots(q) >= sub(q) && q.btest_answers.slice(0, sub(q)).every((item) => text(item).trim() !== '')

// Whether " 确认回答 " is drawn blue.
const choiceReady = (q) => preparedText(q) !== ''
const textReady = (q, readingMode) => canSubmitTextAnswer(q, readingMode)

const noIcon = () => ''
const CHOICE_LOOKS = { optionState: choiceOptionStateClass, optionIndicator: choiceOptionIndicatorType }

const SINGLE_CHOICE = {
  kind: 'choice',
  defaultMultiple: false,
  normalize: text,
  judge: sameText,
  payload: preparedText,
  ready: choiceReady,
  ...CHOICE_LOOKS,
}
const MULTIPLE_CHOICE = { ...SINGLE_CHOICE, defaultMultiple: true, normalize: sortLetters, judge: sameLetters }
const TEXT_ANSWER = {
  kind: 'text',
  defaultMultiple: null,
  normalize: text,
  judge: sameText,
  payload: preparedText,
  ready: textReady,
  optionState: noIcon,
  optionIndicator: noIcon,
}

export const QUESTION_TYPES = Object.freeze({
  ATEST: SINGLE_CHOICE,
  PDTEST: SINGLE_CHOICE,
  XTEST: MULTIPLE_CHOICE,
  A3TEST: MULTIPLE_CHOICE,
  BTEST: {
    kind: 'btest',
    defaultMultiple: null,
    normalize: normalizeBtestAnswerList,
    judge: sameBtestList,
    payload: btestSlotsJoined,
    ready: btestComplete,
    optionState: (q, letter, readingMode, subIndex) => btestOptionStateClass(q, subIndex, letter, readingMode),
    optionIndicator: noIcon,
  },
  TKTEST: TEXT_ANSWER,
  JDTEST: TEXT_ANSWER,
})

// A code the client does not know: shown with its options, single or
// multiple by its answer alone, judged by exact text.
const UNKNOWN_TYPE = { ...SINGLE_CHOICE, defaultMultiple: null }

// The record's own code, else the code that came with a tap.
export const styleTypeOf = (q, fallback = '') => text(q?.style_type) || text(fallback)

export const questionTypeRow = (q, fallback = '') => QUESTION_TYPES[styleTypeOf(q, fallback)] || UNKNOWN_TYPE

export const questionKind = (q, fallback = '') => questionTypeRow(q, fallback).kind

// Single or multiple choice by the length of `answer`; only an empty answer
// lets the type decide.
function choiceArity(q, fallback) {
  const length = text(q?.answer).length
  if (length === 1) return 'single'
  if (length > 1) return 'multiple'
  const byType = questionTypeRow(q, fallback).defaultMultiple
  if (byType === true) return 'multiple'
  if (byType === false) return 'single'
  return ''
}

export const isSingleChoiceQuestion = (q, fallback = '') => choiceArity(q, fallback) === 'single'
export const isMultiChoiceQuestion = (q, fallback = '') => choiceArity(q, fallback) === 'multiple'

// Whether `answer` (the record's `user_answer` when not given) is right. An
// empty answer or an empty correct answer is never right.
export function isQuestionAnsweredCorrect(q, answer = q?.user_answer) {
  const given = text(answer)
  const correct = text(q?.answer)
  if (given === '' || correct === '') return false
  return questionTypeRow(q).judge(given, correct)
}

// What the confirm button would submit now.
export const answerPayload = (q) => questionTypeRow(q).payload(q)

// Option row state and icon through the type's row; `subIndex` is the
// sub-item of a BTEST letter.
export const optionStateClass = (q, letter, readingMode = false, subIndex = 0) => questionTypeRow(q).optionState(q, letter, readingMode, subIndex)
export const optionIndicatorType = (q, letter, readingMode = false) => questionTypeRow(q).optionIndicator(q, letter, readingMode)

// The confirm button: drawn for multiple choice, BTEST and text questions
// that are not answered, outside reading mode; blue when `ready`.
export function showConfirmButton(q, readingMode = false) {
  if (readingMode || isQuestionAnswered(q)) return false
  const kind = questionKind(q)
  return kind === 'choice' ? isMultiChoiceQuestion(q) : true
}

export const confirmButtonReady = (q, readingMode = false) => Boolean(questionTypeRow(q).ready(q, readingMode))
