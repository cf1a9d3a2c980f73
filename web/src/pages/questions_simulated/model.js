// The exam page's rules without a view: the count-down and its text, where
// a loaded window opens, how an option looks when nothing is judged, the
// answer card's entries and the hand-in question.
import { chooseStartPosition, hasLetter, isQuestionAnswered, normalizeBtestAnswerList, questionKind, isMultiChoiceQuestion, readNumber, text } from '../../core/engine/index.js'

export const EXAM_TEXTS = Object.freeze({
  noQuestions: '暂无试题！',
  loading: '加载中...',
  handInTitle: '温馨提示',
  handInCancel: '取消',
  handInConfirm: '交卷',
  redoUnanswered: '本题未作答，无需重做',
  redoDone: '本题已重做',
})

export const EXAM_TEXT_LIMIT = 500
export const COUNTDOWN_STEP_MS = 1000
export const DAILY_METHOD = 'daily_exercise_questions'

// ---- The count-down -------------------------------------------------------

const two = (n) => String(n).padStart(2, '0')

// Hours (not reduced modulo 24), minutes and seconds, each at least two
// digits. Anything that is not a number of seconds above 0 reads 00:00:00.
export function formatCountdown(seconds) {
  const s = Math.floor(Number(seconds))
  if (!Number.isFinite(s) || s <= 0) return '00:00:00'
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`
}

// One count-down at a time, on a clock the caller gives (setInterval and
// clearInterval by default; tests pass a fake one). `onText` receives every
// text shown. start(total) stops the running one and shows `total` at once;
// each step takes a second off; below 0 it stops on "00:00:00". Reaching zero
// does nothing else.
export function createCountdown(onText, clock = { setInterval: globalThis.setInterval, clearInterval: globalThis.clearInterval }) {
  let timer = null
  const stop = () => {
    if (timer !== null) clock.clearInterval(timer)
    timer = null
  }
  return {
    start(total) {
      stop()
      let left = Math.floor(Number(total))
      if (!Number.isFinite(left)) left = 0
      onText(formatCountdown(left))
      timer = clock.setInterval(() => {
        left -= 1
        if (left >= 0) {
          onText(formatCountdown(left))
          return
        }
        stop()
        onText('00:00:00')
      }, COUNTDOWN_STEP_MS)
    },
    stop,
    get running() {
      return timer !== null
    },
  }
}

// ---- Windows --------------------------------------------------------------

// Where a loaded window opens. Appending: the question of the combined window
// whose `index` is the first new question's (the last such one); replacing:
// the service's answer_position rule.
export function windowStart(list, body, { append, firstNew }) {
  if (append) {
    const want = readNumber(firstNew?.index, NaN)
    let at = -1
    list.forEach((q, i) => {
      if (readNumber(q?.index, NaN) === want) at = i
    })
    return Math.max(0, at)
  }
  return chooseStartPosition(list, body?.answer_position, body?.no_skip_next)
}

// Parameters of the window after the last loaded question.
export const nextWindowParams = (params, last) => ({ ...(params || {}), answer_position: readNumber(last?.index) + 2 })

// The backward reload from the first loaded question.
export const backwardParams = (params, questionsData, first) => ({
  ...(params || {}),
  param_data: text(questionsData?.param_data),
  answer_position: readNumber(first?.index),
})

// Past the last loaded question: the hand-in check at the end of the paper.
export const isPaperEnd = (question, totalEntries) => readNumber(question?.index) + 1 >= readNumber(totalEntries)

// A drag settled again on the last loaded question: go on, or ask to hand in.
export function settleOnLast(questionsData, params) {
  const current = readNumber(questionsData?.current_page)
  const total = readNumber(questionsData?.total_page)
  if (current < total || params?.method === DAILY_METHOD) return 'load'
  return current === total ? 'check' : 'none'
}

// ---- Looks without judging ------------------------------------------------

// The letters shown selected: the submitted answer, else the one being made.
export function examOptionState(q, letter) {
  const shown = isQuestionAnswered(q) ? text(q.user_answer) : text(q?.select_user_answer)
  return hasLetter(shown, letter) ? 'active' : ''
}

// A BTEST letter is outlined when it is the choice of its sub-item: the
// submitted list once answered, else the slot being prepared.
export function examBtestState(q, subIndex, letter) {
  const want = text(letter)
  if (!want) return ''
  const chosen = isQuestionAnswered(q) ? normalizeBtestAnswerList(q.user_answer) : (Array.isArray(q?.btest_answers) ? q.btest_answers : [])
  return text(chosen[subIndex]) === want ? 'mutiActive' : ''
}

// " 确认回答 ": multiple choice and text questions while not answered; a BTEST
// always.
export function examConfirmShown(q) {
  const kind = questionKind(q)
  if (kind === 'btest') return true
  if (isQuestionAnswered(q)) return false
  return kind === 'text' || isMultiChoiceQuestion(q)
}

export function examConfirmReady(q) {
  const kind = questionKind(q)
  if (kind === 'btest') {
    const subs = Array.isArray(q?.test_items) ? q.test_items.length : 0
    const slots = Array.isArray(q?.btest_answers) ? q.btest_answers.length : 0
    return subs > 0 && slots === subs
  }
  return text(q?.select_user_answer) !== ''
}

// What the text box shows and counts.
export const examTextValue = (q) => (isQuestionAnswered(q) ? text(q.user_answer) : text(q?.select_user_answer))

// ---- The card and the hand-in ---------------------------------------------

// 1 and 0 (answered, right or wrong alike) look the same; -1 is outlined;
// anything else is not drawn.
export function examCardLook(status) {
  if (status === '' || status === null || status === undefined) return 'hidden'
  const n = Number(status)
  if (n === 1 || n === 0) return 'answered'
  if (n === -1) return 'unanswered'
  return 'hidden'
}

export const answeredCount = (cardData) => readNumber(cardData?.right_num) + readNumber(cardData?.error_num)

export const handInQuestion = (notDone) => `有${text(notDone) || 0}道题没做，确定交卷吗？`
