// The session's card part. Practice: the answer card with its jump and the
// two resets. Exam: the exam's card, the hand-in (from the card, at the end
// of the paper, or a forward drag settling on the last page) and the
// count-down the service restarts with every window.
import { platform } from '../../../framework/index.js'
import { showModal, showToast } from '../../../core/ui.js'
import { navigateByUrl } from '../../../core/navigation.js'
import { clearAnswerCard, resetWrongAnswers } from '../../../core/api/practice.js'
import { handInPaper, inspectPaper } from '../../../core/api/exams.js'
import { appendQuestionContextParams, currentExamMode, firstNonEmpty, readNumber } from '../../../core/engine/index.js'
import { cardOpenParams } from '../../../core/practice/sequence.js'
import { EXAM_TEXTS, createCountdown, handInQuestion, isPaperEnd, settleOnLast } from '../../../core/exams.js'

const DRAG_PX = 25

// The page goes to `entry.url` of a tapped number, in place of itself.
function goToEntry(event) {
  const url = event?.detail?.entry?.url
  if (typeof url === 'string' && url) navigateByUrl(url, { replace: true })
}

export function practiceCardPart() {
  return {
    name: 'card',
    methods: {
      showCardPop() {
        const q = this.questions_current
        if (!q) return
        const mode = currentExamMode(this.params, this.questions_data)
        this.$refs.card?.open({
          params: cardOpenParams(this.params, q, mode),
          paramData: this.questions_data?.param_data ?? '',
          totalEntries: this.totalEntries,
          position: (Number(q.index) || 0) + 1,
        })
      },
      cardSelected: goToEntry,

      async redoWrongQuestions() {
        const q = this.questions_current
        const paramData = firstNonEmpty(q, ['param_data', 'paramData']) ?? this.questions_data?.param_data ?? ''
        const params = appendQuestionContextParams({ ...this.params, param_data: paramData }, q)
        platform.showLoading({ title: '加载中...', mask: true })
        const answer = await resetWrongAnswers(params)
        platform.hideLoading()
        if (!answer.ok) {
          showToast(answer.reason || '重置失败')
          return
        }
        if (answer.url) navigateByUrl(answer.url, { replace: true })
      },

      askToClearCard() {
        this.$refs.clearDialog?.open()
      },

      async clearCardAction(event) {
        if (event?.detail?.action !== 'confirm') return
        const params = { ...this.params, param_data: this.questions_data?.param_data ?? '' }
        const answer = await clearAnswerCard(params)
        if (answer.ok && answer.url) {
          navigateByUrl(answer.url, { replace: true })
          return
        }
        showToast(answer.reason || '清空失败')
      },
    },
  }
}

// The clock of the count-down; tests replace it before the page loads.
export const examClock = {
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (id) => globalThis.clearInterval(id),
}

export function examCardPart() {
  return {
    name: 'card',
    data: () => ({ countdownTime: '00:00:00', totalSeconds: 0, card_pop_show: false }),
    methods: {
      onSessionLoad() {
        this.countdown = createCountdown((text) => this.setData({ countdownTime: text }), examClock)
      },
      onSessionUnload() {
        this.countdown?.stop()
        this.setData({ settings_show: false })
      },
      // Every answer to a list load, also a failed one, restarts the
      // count-down from the service's figure.
      afterListLoad(answer) {
        this.setData({ totalSeconds: readNumber(answer.body?.remaining_time_exam) })
        this.countdown.start(this.totalSeconds)
      },
      // Past the last question of the paper: ask to hand in.
      pastLastPaper(question) {
        if (!isPaperEnd(question, this.totalEntries)) return false
        this.submissionInspection()
        return true
      },

      // A forward drag on the last loaded question settles on it again: go
      // on past the window, or ask to hand in at the last page.
      pagerDragEnd(event) {
        const { dx, dy } = event?.detail || {}
        if (!this.is_pull_last || !(Number(dx) <= -DRAG_PX) || Math.abs(Number(dy) || 0) > Math.abs(Number(dx))) return
        const step = settleOnLast(this.questions_data, this.params)
        if (step === 'load') {
          this.setData({ is_pull_last: false })
          this.getNextQuestions()
        } else if (step === 'check') this.submissionInspection()
      },

      handInPayload() {
        return { ...this.params, param_data: this.questions_data?.param_data ?? '' }
      },
      async submissionInspection() {
        const answer = await inspectPaper(this.handInPayload())
        if (!answer.ok) return
        const choice = await showModal(EXAM_TEXTS.handInTitle, handInQuestion(answer.notDone), true, EXAM_TEXTS.handInConfirm, EXAM_TEXTS.handInCancel)
        if (choice?.confirm) this.submitPaper()
      },
      async submitPaper() {
        const answer = await handInPaper(this.handInPayload())
        if (answer.ok && answer.url) {
          this.countdown?.stop()
          navigateByUrl(answer.url, { replace: true })
          return
        }
        if (answer.reason) showToast(answer.reason)
      },

      showCardPop() {
        if (!this.params?.method) return
        this.setData({ card_pop_show: true })
        this.$refs.card?.open({
          params: this.params,
          paramData: this.questions_data?.param_data ?? '',
          totalEntries: this.totalEntries,
          position: this.current_question_index,
        })
      },
      cardClosed() {
        this.setData({ card_pop_show: false })
      },
      cardSelected(event) {
        this.setData({ card_pop_show: false })
        goToEntry(event)
      },
      cardHandIn() {
        this.setData({ card_pop_show: false })
        this.submitPaper()
      },
    },
  }
}
