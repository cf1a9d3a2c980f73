// What the question view shows for the learner's answer state. Reading mode
// lies over everything: it shows every question as answered with the
// correct answer.
import { text } from './fields.js'
import { hasLetter, normalizeBtestAnswerList } from './encodings.js'

export const TEXT_ANSWER_LIMIT = 3000

export const isQuestionAnswered = (q) => text(q?.user_answer) !== ''

// The learner's answer; in reading mode the correct one stands in for a
// missing answer.
export function getDisplayUserAnswer(q, readingMode = false) {
  const own = text(q?.user_answer)
  if (own !== '') return own
  return readingMode ? text(q?.answer) : ''
}

export const shouldShowAnalysis = (q, readingMode = false) => getDisplayUserAnswer(q, readingMode) !== ''

// Row colour of one option letter of a choice question: "active" (selected,
// or right once shown), "error_active" (chosen and wrong) or "".
export function choiceOptionStateClass(q, letter, readingMode = false) {
  const shown = getDisplayUserAnswer(q, readingMode)
  if (shown === '') return hasLetter(q?.select_user_answer, letter) ? 'active' : ''
  if (hasLetter(q?.answer, letter)) return 'active'
  if (hasLetter(shown, letter)) return 'error_active'
  return ''
}

// The icon drawn in place of the letter badge: "right", "error", "lou"
// (a missed correct option of a multiple answer) or "" (the letter stays).
export function choiceOptionIndicatorType(q, letter, readingMode = false) {
  const correct = text(q?.answer)
  const shown = getDisplayUserAnswer(q, readingMode)
  if (correct === '' || shown === '') return ''
  const inShown = hasLetter(shown, letter)
  if (shown === correct) return inShown ? 'right' : ''
  const inCorrect = hasLetter(correct, letter)
  if (inCorrect && inShown) return 'right'
  if (inShown) return 'error'
  if (inCorrect && correct.length > 1) return 'lou'
  return ''
}

// One letter in the row of sub-item `subIndex` of a BTEST question.
export function btestOptionStateClass(q, subIndex, letter, readingMode = false) {
  const want = text(letter)
  if (want === '') return ''
  if (!isQuestionAnswered(q) && !readingMode) {
    const slots = Array.isArray(q?.btest_answers) ? q.btest_answers : []
    return text(slots[subIndex]) === want ? 'mutiActive' : ''
  }
  const correct = normalizeBtestAnswerList(q?.answer)
  const shown = normalizeBtestAnswerList(text(q?.user_answer) || q?.answer)
  if (correct[subIndex] === want) return 'btest-right'
  if (shown[subIndex] === want && shown[subIndex] !== correct[subIndex]) return 'btest-wrong'
  return ''
}

// The counter of a text answer: the submitted text in reading mode,
// otherwise the text being typed, else the submitted one.
export function textAnswerLength(q, readingMode = false) {
  if (readingMode) return text(q?.user_answer).length
  return (text(q?.select_user_answer) || text(q?.user_answer)).length
}

export const canSubmitTextAnswer = (q, readingMode = false) => !readingMode && !isQuestionAnswered(q) && textAnswerLength(q, readingMode) > 0

// A typed value is taken only up to the limit (3000 accepted, 3001 refused).
export const isTextAnswerWithinLimit = (value) => text(value).length <= TEXT_ANSWER_LIMIT

// What the text box shows: the submitted answer, nothing in reading mode
// otherwise, else the text being typed.
export function textAnswerValue(q, readingMode = false) {
  if (isQuestionAnswered(q)) return text(q.user_answer)
  return readingMode ? '' : text(q?.select_user_answer)
}

// "重做" is offered for a question the learner answered, outside reading mode
// (a redo there is refused anyway).
export const showRedoForQuestion = (q, readingMode = false) => !readingMode && isQuestionAnswered(q)

export const analysisUserAnswerText = (q) => text(q?.user_answer) || '您未作答'
