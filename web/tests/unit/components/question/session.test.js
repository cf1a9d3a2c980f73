// The question session's composition: every page row makes a whole record,
// the rows differ where the table says, and a row whose parts leave a need
// unmet is refused when the page is defined, not when a learner taps.
import { describe, expect, it } from 'vitest'
import { QUESTION_PAGES, questionSession, sessionParts } from '../../../../src/components/question/session/index.js'

describe('question session', () => {
  it.each(Object.keys(QUESTION_PAGES))('the %s row composes, with every need met', (name) => {
    const record = questionSession(QUESTION_PAGES[name])
    for (const method of ['onLoad', 'checkAnswer', 'next', 'prev', 'getQuestions', 'showCardPop', 'settingsPatch']) {
      expect(typeof record.methods[method], method).toBe('function')
    }
  })

  it('only the practice and explanation pages carry the discussion; only the exam hands in', () => {
    const parts = (name) => sessionParts(QUESTION_PAGES[name]).map((part) => part.name)
    expect(parts('practice')).toContain('discussion')
    expect(parts('explain')).toContain('discussion')
    expect(parts('exam')).not.toContain('discussion')
    expect(questionSession(QUESTION_PAGES.exam).methods.submitPaper).toBeTypeOf('function')
    expect(questionSession(QUESTION_PAGES.practice).methods.submitPaper).toBeUndefined()
  })

  it('refuses a row that goes to the hand-in without the exam card', () => {
    expect(() => questionSession({ ...QUESTION_PAGES.practice, pastWindow: 'handIn' })).toThrow(/sequence needs pastLastPaper/)
  })

  it('starts the explanation page in reading mode whatever was stored', () => {
    expect(questionSession(QUESTION_PAGES.explain).data().is_reading_mode).toBe(true)
    expect(questionSession(QUESTION_PAGES.exam).data().is_reading_mode).toBe(false)
  })
})
