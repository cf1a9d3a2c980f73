// The session's answering part: carries out the engine's decisions
// (core/engine/answering.js) for the current page: stores records, sends the
// calls, tells the learner, and moves on after an answer when auto-next says
// so. How the page answers (judged or not, its wording) comes from its row.
import { platform } from '../../../framework/platform/index.js'
import { showModal, showToast } from '../../../core/ui.js'
import { collectQuestion, questionTypeExplanation, resetQuestion } from '../../../core/api/practice.js'
import { keepAndSendAnswer, keepReview } from '../../../core/journal/index.js'
import {
  AUTO_NEXT_DELAY_MS,
  ENGINE_TEXTS,
  answerFields,
  answerParams,
  collectDecision,
  collectOutcome,
  confirmDecision,
  foldFields,
  readOptionTap,
  readStudyModes,
  readTypedValue,
  recordPatch,
  redoDecision,
  redoOutcome,
  sameId,
  sameQuestion,
  tapDecision,
  targetQuestion,
  text,
  typeHelpDialog,
  typeHelpParams,
  typedDecision,
} from '../../../core/engine/index.js'

const windowOf = (vm) => {
  const list = vm.data.questions_data?.chapter_questions
  return Array.isArray(list) ? list : []
}
const listParamData = (vm) => text(vm.data.questions_data?.param_data)

// The fields every question page starts with: the sequence and the study
// modes as stored.
export const sessionData = (storage = platform) => ({
  params: {},
  questions_data: {},
  questions_current: null,
  current_index: 0,
  ...readStudyModes(storage),
})

export function answeringPart(row) {
  const rules = row.answering
  const say = (key) => row.texts?.[key] ?? ENGINE_TEXTS[key]

  return {
    name: 'answering',
    needs: ['next'],
    methods: {
      // The study modes as stored, with those the page forces on top.
      loadStudyModes() {
        return this.setData({ ...readStudyModes(platform), ...row.forcedModes })
      },

      // Tells the learner what a decision says: the service's reason when it
      // gave one, else the page's wording of the decision.
      tell(decision) {
        if (decision?.tell) showToast(decision.reason || say(decision.tell))
      },

      // Carries out a decision: refuses, or stores, sends and moves on.
      carryOut(q, decision) {
        if (!decision) return undefined
        if (!decision.store) return this.tell(decision)
        if (!('answer' in decision)) return this.setQuestion(decision.store)
        const stored = this.setQuestion(decision.store)
        this.postAnswer(q, decision.answer)
        if (decision.autoNext) setTimeout(() => this.next?.(), AUTO_NEXT_DELAY_MS)
        return stored
      },

      // Stores a question: merges `question` (a whole record or a part of one
      // carrying its `index` or `id`), and the selection and the answer when
      // given, into every loaded record of the same question.
      setQuestion(question, selection, answer) {
        if (!question || typeof question !== 'object') return Promise.resolve()
        const fields = answerFields(question, selection, answer)
        return this.setData(recordPatch(this.windowState(), (record) => sameQuestion(record, question), fields))
      },

      patchQuestionById(id, fields) {
        if (id === undefined || id === null || id === '') return Promise.resolve()
        return this.setData(recordPatch(this.windowState(), sameId(id), { ...fields }))
      },

      windowState() {
        return { list: windowOf(this), current: this.data.questions_current, currentIndex: this.data.current_index }
      },

      // A tap on an option letter; `subIndex` names the sub-item of a BTEST.
      checkAnswer(option, styleType, subIndex) {
        const q = this.data.questions_current
        const decision = tapDecision(q, readOptionTap(option, styleType, subIndex), {
          readingMode: this.data.is_reading_mode,
          autoNext: this.data.auto_next,
          rules,
        })
        return this.carryOut(q, decision)
      },

      // Text typed into the answer box of a text question.
      inputAnswer(value) {
        const q = this.data.questions_current
        return this.carryOut(q, typedDecision(q, readTypedValue(value), { rules }))
      },

      // " 确认回答 " of multiple-choice, BTEST and text questions.
      answerQuestion() {
        const q = this.data.questions_current
        return this.carryOut(q, confirmDecision(q, { readingMode: this.data.is_reading_mode, autoNext: this.data.auto_next, rules }))
      },

      // Every answer given on a question page passes here: the journal
      // keeps it and sends it (through its outbox); a review only
      // reschedules. The service's result is not read.
      postAnswer(question, answer) {
        if (row.journal === 'review') return keepReview(question, answer)
        return keepAndSendAnswer({
          kind: row.journal,
          judged: rules.judged,
          question,
          answer,
          params: answerParams(question, answer, { params: this.data.params, paramData: listParamData(this) }),
          title: this.data.questions_data?.examination_name,
        })
      },

      async resetSingleQuestion(given) {
        const q = targetQuestion(windowOf(this), this.data.questions_current, given)
        const decision = redoDecision(q, { readingMode: this.data.is_reading_mode, params: this.data.params, paramData: listParamData(this) })
        if (!decision?.send) return this.tell(decision)
        const outcome = redoOutcome(q, await resetQuestion(decision.send))
        if (outcome.store) await this.setQuestion(outcome.store)
        return this.tell(outcome)
      },

      async toggleCollect() {
        const q = this.data.questions_current
        const decision = collectDecision(q, { paramData: listParamData(this) })
        if (!decision) return
        const outcome = collectOutcome(q, decision.adding, await collectQuestion(decision.send))
        if (outcome.store) await this.setQuestion(outcome.store)
        this.tell(outcome)
      },

      // The fold of the other-options analysis of one question.
      toggleExpandExplain(given) {
        const q = targetQuestion(windowOf(this), this.data.questions_current, given)
        if (!q) return Promise.resolve()
        return this.setQuestion(foldFields(q))
      },

      // Explains the current question's type in the page's message dialog.
      async questionTypeDescription() {
        const params = typeHelpParams(this.data.questions_current)
        if (!params) return
        const result = await questionTypeExplanation(params)
        if (!result.ok) return
        const dialog = typeHelpDialog(result.explanation)
        if (typeof this.showMessageDialog === 'function') this.showMessageDialog(dialog)
        else showModal(dialog.title, dialog.content, false, dialog.confirmText)
      },
    },
  }
}
