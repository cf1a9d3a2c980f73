// The session's sequence part: loads the page's question list a window at a
// time, keeps the current question, and moves: "上一题" / "下一题", the
// pager, and a forward swipe on the last loaded question. What lies past the
// loaded window (a report and the next window, a summary, the result, or
// the exam's hand-in) and which swipes go on past it are the row's.
import { markRaw, shallowReactive } from 'vue'
import { navigateBack, platform, redirectTo, setNavigationBarTitle } from '../../../framework/index.js'
import { showModal, showToast } from '../../../core/ui.js'
import { isUnreachable } from '../../../core/journal/rules/outbox.js'
import { prepareRichImages } from '../../../core/config/images.js'
import { ROUTES, navigateByUrl } from '../../../core/navigation.js'
import { listQuestions, reportWindow } from '../../../core/api/practice.js'
import { appendQuestionContextParams, prepareQuestionWindow } from '../../../core/engine/index.js'
import {
  backwardParams,
  isForwardSwipe,
  nextWindowParams,
  nodeReportParams,
  passDecision,
  resultAddress,
  windowStart,
} from '../../../core/practice/sequence.js'

const OFFLINE_TITLE = '网络不可用'
const OFFLINE_TEXT = '现在连不上题库服务，新的练习要等网络恢复后才能打开。你可以先做今日复习，它不需要网络。'

const windowOf = (vm) => (Array.isArray(vm.questions_data?.chapter_questions) ? vm.questions_data.chapter_questions : [])

// The answer's `data` record without its copy of the window (the prepared
// window is kept once, as chapter_questions).
function withoutWindow(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data) || !('chapter_questions' in data)) return data
  const { chapter_questions: _window, ...rest } = data
  return rest
}

// The list body as kept: the prepared window, and the rest of the answer
// (with its `data` record when the row keeps it).
function keptBody(body, list, keepData) {
  if (keepData) return { ...body, data: withoutWindow(body.data), chapter_questions: list }
  const { chapter_questions: _raw, data: _data, ...rest } = body
  return { ...rest, chapter_questions: list }
}

export function sequencePart(row) {
  const { list: listRules, texts } = row
  return {
    name: 'sequence',
    needs: ['stopAudio', ...(listRules.prompts ? ['openListPrompts'] : []), ...(row.pastWindow === 'handIn' ? ['pastLastPaper', 'afterListLoad'] : [])],
    data: () => ({ is_get_question: false, current_question_index: 0, is_pull_last: false }),
    computed: {
      questionCount() {
        return windowOf(this).length
      },
      totalEntries() {
        return Number(this.questions_data?.total_entries) || 0
      },
      progressPercent() {
        return this.totalEntries > 0 ? Math.min(100, (this.current_question_index / this.totalEntries) * 100) : 0
      },
    },
    methods: {
      // A window of the sequence, replacing the loaded one or appended to it.
      async getQuestions(given, append) {
        const params = given ? { ...given, ...row.forcedQuery } : given
        if (!params || !params.method) {
          showToast(texts.noQuestions)
          if (listRules.paging) platform.hideLoading()
          return
        }
        if (this.is_get_question) return
        const sent = listRules.paging ? { ...params, is_paging: 1 } : params
        this.setData(listRules.paging ? { is_get_question: true, params: { ...this.params, is_paging: 1 } } : { is_get_question: true })
        platform.showLoading({ title: '加载中...', mask: true })
        if (listRules.window) return this.showOwnWindow(await listRules.window())
        const answer = await listQuestions(sent)
        platform.hideLoading()
        if (!append && isUnreachable(answer)) {
          this.setData({ is_get_question: false })
          this.offerReview()
          return
        }
        if (!answer.ok && !listRules.paging) {
          this.setData({ is_get_question: false })
          showToast(answer.reason || texts.loadFailed)
          return
        }
        // the exam goes on after a failure: its count-down restarts either way
        if (!answer.ok) showToast(answer.reason)
        else {
          const body = answer.body
          if (listRules.prompts) this.openListPrompts(body)
          await this.showWindow(body, append)
        }
        this.setData({ is_get_question: false })
        this.afterListLoad?.(answer)
      },

      // A list body shown: its window prepared, placed and titled. Records
      // are kept raw in a shallow list: every change replaces a whole record
      // (setQuestion), so a long appended window costs no reactive wrappers
      // for questions that are never touched.
      async showWindow(body, append) {
        const fresh = prepareQuestionWindow(body.chapter_questions, prepareRichImages).map((q) => (q && typeof q === 'object' ? markRaw(q) : q))
        const list = shallowReactive(append ? windowOf(this).concat(fresh) : fresh)
        await this.setData({ questions_data: keptBody(body, list, listRules.keepData) })
        this.setCurrent(windowStart(list, body, { append: append && listRules.startAtFirstNew, firstNew: fresh[0] }))
        setNavigationBarTitle({ title: body.examination_name || texts.untitled })
      },

      // A window the row makes itself (today's review, from the journal):
      // { questions, title }, shown whole; none at all says so.
      async showOwnWindow({ questions, title }) {
        platform.hideLoading()
        if (questions.length > 0) await this.showWindow({ chapter_questions: questions, total_entries: questions.length, examination_name: title }, false)
        else showToast(texts.noQuestions)
        this.setData({ is_get_question: false })
      },

      setCurrent(position) {
        const list = windowOf(this)
        this.swipeHandled = false
        if (list.length === 0) {
          this.stopAudio()
          this.setData({ questions_current: null, current_index: 0, current_question_index: 0, is_pull_last: false })
          return
        }
        const at = Math.max(0, Math.min(Number(position) || 0, list.length - 1))
        if (at !== this.current_index) this.stopAudio()
        this.setData({
          current_index: at,
          current_question_index: row.numberOf(list[at], at),
          questions_current: list[at],
          is_pull_last: at === list.length - 1,
        })
        this.fetchFirstCommentsPage?.()
      },

      // "下一题"; also the move after an answer with auto-next.
      next() {
        const list = windowOf(this)
        if (list.length === 0) return
        if (this.current_index < list.length - 1) this.setCurrent(this.current_index + 1)
        else this.getNextQuestions()
      },

      // "上一题": back within the window, or a reload that ends at the
      // question before the first loaded one.
      prev() {
        const list = windowOf(this)
        if (list.length === 0) return
        if (this.current_index > 0) {
          this.setCurrent(this.current_index - 1)
          return
        }
        const first = this.questions_current
        if (!(Number(first?.index) > 0)) return
        const params = backwardParams(this.params, this.questions_data, first)
        this.setData({ params, is_get_question: false })
        this.getQuestions(params, false)
      },

      // A new sequence cannot open while the service cannot be reached:
      // said plainly, with today's review (which needs no service) offered.
      async offerReview() {
        const { confirm } = await showModal(OFFLINE_TITLE, OFFLINE_TEXT, true, '今日复习', '返回')
        if (confirm) redirectTo({ url: ROUTES.JOURNAL_REVIEW }).catch(() => {})
        else navigateBack().catch(() => {})
      },

      // Past the last loaded question.
      getNextQuestions() {
        if (row.pastWindow === 'finish') return this.finishSequence()
        return row.pastWindow === 'handIn' ? this.pastWindowToHandIn() : this.pastWindowWithReport()
      },

      // The end of a sequence with nothing beyond it (the review).
      finishSequence() {
        showToast(texts.finished)
        setTimeout(() => navigateBack().catch(() => {}), 800)
      },

      // The result address at the end of the sequence, the summary every ten
      // questions, else report the window and load the next one.
      async pastWindowWithReport() {
        const q = this.questions_current
        if (this.is_get_question || this.reporting || !q) return
        const decision = passDecision(q, this.questions_data, this.params, { nodeExplain: this.node_explain })
        if (decision !== 'load') {
          const address = resultAddress(this.params, this.questions_data, { close: decision === 'summary' })
          if (address) navigateByUrl(address, { replace: true })
          return
        }
        this.reporting = true
        const report = await reportWindow(nodeReportParams(this.params, this.questions_data, q, appendQuestionContextParams({}, q)))
        this.reporting = false
        if (!report.ok) {
          showToast(report.reason || texts.reportFailed)
          return
        }
        this.getQuestions(nextWindowParams(this.params, this.questions_data, q), true)
      },

      // The exam: the hand-in check at the end of the paper (asked again
      // every time), else the next window.
      pastWindowToHandIn() {
        if (this.is_get_question) return
        const list = windowOf(this)
        const q = this.questions_current
        if (!q) return
        if (this.pastLastPaper(q)) return
        this.getQuestions(row.nextPaperWindow(this.params, list[list.length - 1]), true)
      },

      pagerChanged(event) {
        const current = Number(event?.detail?.current)
        if (Number.isFinite(current)) this.setCurrent(Math.max(0, current))
      },

      // Gestures over the pager: the page measures the drag itself and reads
      // the pager's shift reports; a forward swipe on the last loaded
      // question goes on past the window, once per gesture.
      gestureStart(event) {
        this.gesture = { x: event.clientX, y: event.clientY }
        this.swipeHandled = false
      },
      gestureMove(event) {
        if (!this.gesture) return
        this.checkForwardSwipe({ dragDx: event.clientX - this.gesture.x, dragDy: event.clientY - this.gesture.y })
      },
      gestureEnd(event) {
        if (!this.gesture) return
        this.checkForwardSwipe({ dragDx: event.clientX - this.gesture.x, dragDy: event.clientY - this.gesture.y })
        this.gesture = null
      },
      pagerShift(event) {
        const { dx, dy } = event?.detail || {}
        this.checkForwardSwipe({ pagerDx: dx, pagerDy: dy })
      },
      checkForwardSwipe(moves) {
        if (row.swipePastEnd !== 'report') return
        if (this.swipeHandled || !this.is_pull_last || this.is_get_question) return
        if (!isForwardSwipe(moves)) return
        this.swipeHandled = true
        this.getNextQuestions()
      },
    },
  }
}
