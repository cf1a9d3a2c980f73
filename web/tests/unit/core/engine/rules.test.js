// The type rows and the display queries of the answering engine.
import { describe, expect, it } from 'vitest'
import {
  analysisUserAnswerText,
  answerPayload,
  btestOptionStateClass,
  canSubmitTextAnswer,
  confirmButtonReady,
  getDisplayUserAnswer,
  isMultiChoiceQuestion,
  isQuestionAnsweredCorrect,
  isSingleChoiceQuestion,
  isTextAnswerWithinLimit,
  normalizeBtestAnswerList,
  optionIndicatorType,
  optionStateClass,
  shouldShowAnalysis,
  showConfirmButton,
  showRedoForQuestion,
  textAnswerLength,
  textAnswerValue,
  QUESTION_TYPES,
  questionKind,
} from '../../../../src/core/engine/index.js'

// "A:active/right B:error_active/error C:/" for the letters given
function looks(q, letters, reading) {
  return letters
    .split('')
    .map((l) => `${l}:${optionStateClass(q, l, reading)}/${optionIndicatorType(q, l, reading)}`)
    .join(' ')
}

describe('option colours and icons of choice questions', () => {
  it.each([
    // type, answer, user_answer, select_user_answer, reading, expected
    ['ATEST', 'B', '', '', false, 'A:/ B:/ C:/ D:/'],
    ['ATEST', 'B', '', '', true, 'A:/ B:active/right C:/ D:/'],
    ['ATEST', 'B', 'B', '', false, 'A:/ B:active/right C:/ D:/'],
    ['ATEST', 'B', 'C', '', false, 'A:/ B:active/ C:error_active/error D:/'],
    ['ATEST', 'B', 'C', '', true, 'A:/ B:active/ C:error_active/error D:/'],
    ['PDTEST', 'A', '', '', false, 'A:/ B:/ C:/ D:/'],
    ['PDTEST', 'A', '', '', true, 'A:active/right B:/ C:/ D:/'],
    ['PDTEST', 'A', 'B', '', false, 'A:active/ B:error_active/error C:/ D:/'],
    ['XTEST', 'AC', '', 'AB', false, 'A:active/ B:active/ C:/ D:/'],
    ['XTEST', 'AC', '', 'AB', true, 'A:active/right B:/ C:active/right D:/'],
    ['XTEST', 'AC', 'AB', '', false, 'A:active/right B:error_active/error C:active/lou D:/'],
    ['XTEST', 'AC', 'AC', '', true, 'A:active/right B:/ C:active/right D:/'],
    ['A3TEST', 'BD', 'DB', '', false, 'A:/ B:active/right C:/ D:active/right'],
    ['A3TEST', 'BD', '', '', true, 'A:/ B:active/right C:/ D:active/right'],
    ['A3TEST', 'BD', '', 'D', false, 'A:/ B:/ C:/ D:active/'],
    ['TKTEST', 'A', 'A', '', false, 'A:/ B:/ C:/ D:/'],
    ['JDTEST', 'x', '', '', true, 'A:/ B:/ C:/ D:/'],
  ])('%s answer %s, answered "%s", selected "%s", reading %s', (style_type, answer, user_answer, select_user_answer, reading, expected) => {
    const q = { style_type, answer, user_answer, select_user_answer }
    expect(looks(q, 'ABCD', reading)).toBe(expected)
  })

  it('an empty correct answer gives no icon and never counts as right', () => {
    const q = { style_type: 'ATEST', answer: '', user_answer: 'A' }
    expect(looks(q, 'AB', false)).toBe('A:error_active/ B:/')
    expect(isQuestionAnsweredCorrect(q)).toBe(false)
  })
})

describe('single or multiple choice', () => {
  it.each([
    ['ATEST', 'A', 'single'],
    ['ATEST', 'AB', 'multiple'],
    ['A3TEST', 'C', 'single'],
    ['A3TEST', '', 'multiple'],
    ['XTEST', '', 'multiple'],
    ['XTEST', 'B', 'single'],
    ['PDTEST', '', 'single'],
    ['ATEST', '', 'single'],
    ['BTEST', 'A', 'single'],
    ['BTEST', 'A,B', 'multiple'],
    ['BTEST', '', 'neither'],
  ])('%s with answer "%s" is %s', (style_type, answer, expected) => {
    const q = { style_type, answer }
    const got = isSingleChoiceQuestion(q) ? 'single' : isMultiChoiceQuestion(q) ? 'multiple' : 'neither'
    expect(got).toBe(expected)
  })

  it('a record without a type takes the code of the tap', () => {
    expect(isMultiChoiceQuestion({ answer: '' }, 'XTEST')).toBe(true)
    expect(isSingleChoiceQuestion({ answer: '' }, 'ATEST')).toBe(true)
  })

  it.each([
    ['ATEST', 'AB', '', false, true],
    ['A3TEST', 'B', '', false, false],
    ['XTEST', 'AB', '', true, false],
    ['XTEST', 'AB', 'A', false, false],
    ['BTEST', 'A,B', '', false, true],
    ['TKTEST', 'x', '', false, true],
  ])('%s answer %s answered "%s" reading %s: confirm button %s', (style_type, answer, user_answer, reading, shown) => {
    expect(showConfirmButton({ style_type, answer, user_answer, test_items: [{}] }, reading)).toBe(shown)
  })
})

describe('judging', () => {
  it.each([
    ['ATEST', 'B', 'B', true],
    ['ATEST', 'B', 'b', false],
    ['PDTEST', 'A', 'B', false],
    ['XTEST', 'ACD', 'DCA', true],
    ['XTEST', 'ACD', 'AC', false],
    ['A3TEST', 'BD', 'DB', true],
    ['BTEST', 'A,D,B', 'ADB', true],
    ['BTEST', 'ADB', ' A , D , B ', true],
    ['BTEST', 'A,D,B', 'A,B', false],
    ['TKTEST', '答案', '答案', true],
    ['JDTEST', '答案', '答案 ', false],
    ['JDTEST', '答案', '', false],
    ['XTEST', '', 'A', false],
  ])('%s correct "%s" answered "%s": %s', (style_type, answer, given, expected) => {
    expect(isQuestionAnsweredCorrect({ style_type, answer }, given)).toBe(expected)
  })

  it('every type has a row with a kind', () => {
    for (const [code, row] of Object.entries(QUESTION_TYPES)) {
      expect(['choice', 'btest', 'text'], code).toContain(row.kind)
      expect(questionKind({ style_type: code })).toBe(row.kind)
    }
  })
})

describe('BTEST', () => {
  it.each([
    [
      ['A', ' B ', ''],
      ['A', 'B', ''],
    ],
    ['A,D,B', ['A', 'D', 'B']],
    ['ADB', ['A', 'D', 'B']],
    [' A , B', ['A', 'B']],
    ['', []],
    [undefined, []],
  ])('normalises %j to %j', (value, expected) => {
    expect(normalizeBtestAnswerList(value)).toEqual(expected)
  })

  const three = { style_type: 'BTEST', answer: 'A,C,B', test_items: [{ title: '1' }, { title: '2' }, { title: '3' }] }
  it.each([
    ['first and third', ['A', '', 'B'], false, 'A,B'],
    ['first only', ['A'], false, 'A'],
    ['nothing', [], false, ''],
    ['all three', ['A', 'C', 'B'], true, 'A,C,B'],
  ])('three sub-items with a choice for the %s: blue %s, submits "%s"', (_, btest_answers, blue, payload) => {
    const q = { ...three, btest_answers }
    expect(confirmButtonReady(q)).toBe(blue)
    expect(answerPayload(q)).toBe(payload)
  })

  // state of every letter of each sub-item row, "sub0|sub1|sub2"
  const rows = (q, reading) =>
    [0, 1, 2]
      .map((i) =>
        'ABC'
          .split('')
          .map((l) => btestOptionStateClass(q, i, l, reading) || '-')
          .join(','),
      )
      .join('|')

  it.each([
    ['prepared, answer mode', { btest_answers: ['A', '', 'B'] }, false, 'mutiActive,-,-|-,-,-|-,mutiActive,-'],
    ['prepared, reading mode', { btest_answers: ['A', '', 'B'] }, true, 'btest-right,-,-|-,-,btest-right|-,btest-right,-'],
    ['answered A,B (slots shift)', { user_answer: 'A,B' }, false, 'btest-right,-,-|-,btest-wrong,btest-right|-,btest-right,-'],
    ['answered right', { user_answer: 'ACB' }, false, 'btest-right,-,-|-,-,btest-right|-,btest-right,-'],
    ['nothing prepared', { btest_answers: [] }, false, '-,-,-|-,-,-|-,-,-'],
  ])('%s', (_, extra, reading, expected) => {
    expect(rows({ ...three, ...extra }, reading)).toBe(expected)
  })

  it('option rows of a BTEST go through the slot rule', () => {
    expect(optionStateClass({ ...three, btest_answers: ['', 'C'] }, 'C', false, 1)).toBe('mutiActive')
  })
})

describe('shown answer, analysis, redo and the answer line', () => {
  it.each([
    // user_answer, answer, reading, shown, analysis, redo, line
    ['C', 'B', false, 'C', true, true, 'C'],
    ['C', 'B', true, 'C', true, false, 'C'],
    ['', 'B', true, 'B', true, false, '您未作答'],
    ['', 'B', false, '', false, false, '您未作答'],
    ['', '', true, '', false, false, '您未作答'],
  ])('answered "%s", correct "%s", reading %s', (user_answer, answer, reading, shown, analysis, redo, line) => {
    const q = { style_type: 'ATEST', answer, user_answer }
    expect(getDisplayUserAnswer(q, reading)).toBe(shown)
    expect(shouldShowAnalysis(q, reading)).toBe(analysis)
    expect(showRedoForQuestion(q, reading)).toBe(redo)
    expect(analysisUserAnswerText(q)).toBe(line)
  })
})

describe('text answers', () => {
  it.each([
    // user_answer, select_user_answer, reading, length, can submit, box value
    ['', 'abc', false, 3, true, 'abc'],
    ['', '', false, 0, false, ''],
    ['', 'abc', true, 0, false, ''],
    ['done', '', false, 4, false, 'done'],
    ['done', 'xy', false, 2, false, 'done'],
    ['done', 'xy', true, 4, false, 'done'],
  ])('answered "%s", typed "%s", reading %s', (user_answer, select_user_answer, reading, length, can, value) => {
    const q = { style_type: 'JDTEST', answer: 'm', user_answer, select_user_answer }
    expect(textAnswerLength(q, reading)).toBe(length)
    expect(canSubmitTextAnswer(q, reading)).toBe(can)
    expect(textAnswerValue(q, reading)).toBe(value)
  })

  it('takes 3000 characters and refuses 3001', () => {
    expect(isTextAnswerWithinLimit('字'.repeat(3000))).toBe(true)
    expect(isTextAnswerWithinLimit('字'.repeat(3001))).toBe(false)
  })
})
