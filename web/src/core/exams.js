// The simulated-exam rules without a view: the details' rules and attempt
// rows, the result's advice and its buttons, and the paper itself: the
// count-down, its windows, how an option looks when nothing is judged, the
// answer card's entries and the hand-in question. Pure: the two flows that
// start an exam and act on what these rules say are in examFlows.js.
import { btestComplete, hasLetter, isMultiChoiceQuestion, isQuestionAnswered, normalizeBtestAnswerList, questionKind, readNumber } from './engine/index.js'
import { isBlank, text } from './values.js'

// The three rules under "注意事项": with a `year` in the query, the daily
// limit; otherwise repeated exams.
export function examRules(query, dayNumber) {
  const first = '1.提交试卷后，显示分数及答案解析'
  const last = '3.考试中途退出会保留做题记录'
  if (!isBlank(query?.year)) return [first, `2.每天每个科目只能进行${text(dayNumber)}次考试`, last]
  return [first, '2.可以多次重复考试，每次考试只有一次交卷机会', last]
}

export const hasPassScore = (record) => !isBlank(record?.pass_scores)

// What an attempt row says at its right: "继续考试 >" for one not handed in
// (status 2), else its score.
export const attemptLabel = (attempt) => (Number(attempt?.status) === 2 ? '继续考试 >' : `${text(attempt?.score)}分 >`)

// The advice blocks of a result: [] or a list of { kind, ... }.
//   points  { points }  "根据您的做题情况，发现你在" points "等知识点可以提升。"
//   bank                "提分建议:" with the 【AI专属题库】 line
//   plain               "提分建议:" with the plain line
// The score is compared as it arrives: a score given as text never equals
// the whole number of full marks.
export function resultAdvice(result) {
  if (!result || Number(result.type) === 36) return []
  const full = Number.parseInt(text(result.total_scores), 10)
  const notFull = result.score !== full
  const points = text(result.error_chapter_points)
  if (points) return notFull ? [{ kind: 'points', points }, { kind: 'bank' }] : [{ kind: 'points', points }]
  return notFull ? [{ kind: 'plain' }] : []
}

export const showBanner = (result) => Boolean(result) && !isBlank(result.banner_image) && Number(result.type) !== 36

// The right button shares when its address is "share" (no action here).
export const isShareButton = (result) => text(result?.right_bnt_url) === 'share'

// ---- The paper ---------------------------------------------------------------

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

// Parameters of the window after the last loaded question.
export const nextPaperWindowParams = (params, last) => ({ ...(params || {}), answer_position: readNumber(last?.index) + 2 })

// The backward reload from the first loaded question.
export const paperBackwardParams = (params, questionsData, first) => ({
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
  const chosen = isQuestionAnswered(q) ? normalizeBtestAnswerList(q.user_answer) : Array.isArray(q?.btest_answers) ? q.btest_answers : []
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
  if (kind === 'btest') return btestComplete(q)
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
