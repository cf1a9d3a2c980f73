// Answering in an exam: the engine's operations with the exam's rules on top.
// Nothing is judged here: a submitted single choice, confirm or text moves on
// with auto-next whatever the answer; a BTEST is always answered slot by slot
// and confirmed (even when its answer has one letter); text answers stop at
// 500 characters; a submitted answer is locked until it is redone from the
// settings panel. The answer encodings and the records' storage are the
// engine's.
import { showToast } from '../../core/ui.js'
import {
  AUTO_NEXT_DELAY_MS, ENGINE_TEXTS, btestSlotsWith, engineMethods, isQuestionAnswered, readOptionTap, readTypedValue, styleTypeOf,
} from '../../core/engine/index.js'
import { EXAM_TEXT_LIMIT } from './model.js'

const engine = engineMethods

export const examAnswerMethods = {
  ...engineMethods,

  checkAnswer(option, styleType, subIndex) {
    const tap = readOptionTap(option, styleType, subIndex)
    const q = this.data.questions_current
    if (!q || !tap.letter) return undefined
    if (isQuestionAnswered(q)) return showToast(ENGINE_TEXTS.answeredTap)
    if (styleTypeOf(q, tap.styleType) === 'BTEST') {
      return this.setQuestion({ index: q.index, id: q.id, btest_answers: btestSlotsWith(q, tap.subIndex, tap.letter) })
    }
    return engine.checkAnswer.call(this, option, styleType, subIndex)
  },

  inputAnswer(value) {
    const q = this.data.questions_current
    if (!q || isQuestionAnswered(q) || readTypedValue(value).length > EXAM_TEXT_LIMIT) return undefined
    return engine.inputAnswer.call(this, value)
  },

  // Stored first, sent without waiting, then on to the next question when
  // auto-next is on, right or wrong.
  submitAnswer(q, answer, selection) {
    const stored = this.setQuestion({ index: q.index, id: q.id }, selection, answer)
    this.postAnswer(q, answer)
    if (this.data.auto_next) setTimeout(() => this.next?.(), AUTO_NEXT_DELAY_MS)
    return stored
  },
}
