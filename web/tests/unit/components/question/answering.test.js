// The session's answering part (the engine's decisions carried out) on a
// page record, against a faked service.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { h } from 'vue'
import { definePage, platform } from '../../../../src/framework/index.js'
import { JUDGED, prepareQuestionWindow } from '../../../../src/core/engine/index.js'
import { answeringPart, sessionData } from '../../../../src/components/question/session/answering.js'

const answering = answeringPart({ answering: JUDGED, texts: {}, forcedModes: {} })
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, toasts, sentTo } = service
const OK = { error_code: 0 }

const PARAMS = { method: 'chapter_questions', chapter_menu_id: '3', answer_position: '5' }
const LIST_PARAM = '{"exam_mode":1}'

const QUESTIONS = {
  single: { id: 101, index: 4, style_type: 'ATEST', answer: 'B', chapter_menu_id: 3, examination_paper_id: 0 },
  multi: { id: 102, index: 5, style_type: 'ATEST', answer: 'AB', chapter_menu_id: 3 },
  a3: { id: 103, index: 6, style_type: 'A3TEST', answer: 'C', examination_paper_id: 8 },
  btest: { id: 104, index: 7, style_type: 'BTEST', answer: 'A,C,B', test_items: [{ title: '一' }, { title: '二' }, { title: '三' }] },
  text: { id: 105, index: 8, style_type: 'JDTEST', answer: '模型答案' },
  fill: { id: 106, index: 9, style_type: 'TKTEST', answer: '填空' },
  noAnswer: { id: 107, index: 10, style_type: 'ATEST', answer: '' },
}

// A page on the engine with the question `name` current; `next` counts moves.
function openPage(name, { modes = {}, questions = Object.values(QUESTIONS), extra = {} } = {}) {
  const next = vi.fn()
  const showMessageDialog = vi.fn()
  const record = definePage({
    data() {
      return { ...sessionData(), params: { ...PARAMS } }
    },
    ...answering.methods,
    next,
    showMessageDialog,
    ...extra,
  })
  const wrapper = service.open({ ...record, render: () => h('div') })
  const vm = wrapper.vm
  const list = prepareQuestionWindow(questions)
  const at = list.findIndex((q) => q.id === QUESTIONS[name]?.id)
  vm.setData({
    questions_data: { chapter_questions: list, param_data: LIST_PARAM, total_entries: 50 },
    questions_current: list[at] || null,
    current_index: Math.max(at, 0),
    ...modes,
  })
  return { vm, next, showMessageDialog, current: () => vm.data.questions_current }
}

const stored = (vm, id) => vm.data.questions_data.chapter_questions.filter((q) => q.id === id)

describe('answering', () => {
  it('a right single choice is stored, sent with its context, and moves on after 300 ms', async () => {
    serve({ 'questions/answer_question': OK })
    const { vm, next, current } = openPage('single')
    vm.checkAnswer({ option: 'B', content: 'x' }, 'ATEST')
    await flushPromises()
    expect(current().user_answer).toBe('B')
    expect(stored(vm, 101)[0].user_answer).toBe('B')
    expect(sentTo('questions/answer_question')).toEqual([
      expect.objectContaining({
        method: 'chapter_questions',
        param_data: LIST_PARAM,
        answer_position: 4,
        chapter_question_id: 101,
        answer: 'B',
        chapter_menu_id: 3,
      }),
    ])
    expect(sentTo('questions/answer_question')[0].examination_paper_id).toBeUndefined()
    await vi.advanceTimersByTimeAsync(299)
    expect(next).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(next).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a wrong answer stays', 'single', 'C', {}],
    ['auto-next off stays', 'single', 'B', { auto_next: false }],
    ['a question without a correct answer never advances', 'noAnswer', 'A', {}],
  ])('%s', async (_, name, letter, modes) => {
    serve({ 'questions/answer_question': OK })
    const { vm, next, current } = openPage(name, { modes })
    vm.checkAnswer({ option: letter }, 'ATEST')
    await vi.advanceTimersByTimeAsync(1000)
    expect(current().user_answer).toBe(letter)
    expect(next).not.toHaveBeenCalled()
  })

  it('a failed answer request leaves the local answer standing and reports nothing', async () => {
    serve({ 'questions/answer_question': new Error('down') })
    const { vm, current } = openPage('single')
    vm.checkAnswer({ option: 'C' }, 'ATEST')
    await flushPromises()
    expect(current().user_answer).toBe('C')
    expect(toasts()).toEqual([])
  })

  it.each([
    ['an answered question refuses a tap', { user_answer: 'C' }, {}, '本题已答，不可更改答案'],
    ['reading mode refuses a tap', {}, { is_reading_mode: true }, '背题模式下不可作答，请先在设置中关闭'],
  ])('%s and changes nothing', async (_, fields, modes, toast) => {
    const q = { ...QUESTIONS.single, ...fields }
    const { vm, current } = openPage('single', { modes, questions: [q] })
    const before = JSON.stringify(current())
    vm.checkAnswer({ option: 'B' }, 'ATEST')
    await flushPromises()
    expect(toasts()).toEqual([toast])
    expect(JSON.stringify(current())).toBe(before)
    expect(platform.request).not.toHaveBeenCalled()
  })

  it('an ATEST whose answer is AB takes several letters, sorted, and submits on confirm', async () => {
    serve({ 'questions/answer_question': OK })
    const { vm, current } = openPage('multi')
    for (const letter of ['C', 'A', 'B', 'C']) vm.checkAnswer({ option: letter }, 'ATEST')
    await flushPromises()
    expect(current().select_user_answer).toBe('AB')
    expect(platform.request).not.toHaveBeenCalled()
    vm.answerQuestion()
    await flushPromises()
    expect(current()).toMatchObject({ user_answer: 'AB', select_user_answer: '' })
    expect(sentTo('questions/answer_question')[0].answer).toBe('AB')
  })

  it('an A3TEST whose answer is one letter is submitted on the first tap', async () => {
    serve({ 'questions/answer_question': OK })
    const { vm, current } = openPage('a3')
    vm.checkAnswer({ option: 'A' }, 'A3TEST')
    await flushPromises()
    expect(current().user_answer).toBe('A')
    expect(sentTo('questions/answer_question')[0]).toMatchObject({ answer: 'A', examination_paper_id: 8 })
  })

  it.each([
    [
      'three in order: A,C,B',
      [
        [0, 'A'],
        [1, 'C'],
        [2, 'B'],
      ],
      'A,C,B',
    ],
    [
      'second twice: the later letter',
      [
        [1, 'A'],
        [1, 'C'],
        [0, 'A'],
        [2, 'B'],
      ],
      'A,C,B',
    ],
  ])('BTEST with choices for the %s', async (_, taps, answer) => {
    serve({ 'questions/answer_question': OK })
    const { vm, current } = openPage('btest')
    for (const [sub, letter] of taps) vm.checkAnswer({ option: letter }, 'BTEST', sub)
    await flushPromises()
    expect(platform.request).not.toHaveBeenCalled()
    vm.answerQuestion()
    await flushPromises()
    expect(current().user_answer).toBe(answer)
    expect(sentTo('questions/answer_question')[0].answer).toBe(answer)
  })

  // A BTEST with a sub-item left open is not sent: its answer would judge
  // the later choices against the sub-items before their own.
  it.each([
    ['BTEST without a choice', 'btest', {}, [], '请先作答'],
    [
      'BTEST with the second sub-item open',
      'btest',
      {},
      [
        [0, 'A'],
        [2, 'B'],
      ],
      '请为每一小题选择答案',
    ],
    ['BTEST with the first sub-item only', 'btest', {}, [[0, 'A']], '请为每一小题选择答案'],
    ['multiple choice without a letter', 'multi', {}, [], '请先作答'],
    ['reading mode', 'multi', { is_reading_mode: true }, [], '背题模式下不可作答，请先在设置中关闭'],
  ])('confirm refuses: %s', async (_, name, modes, taps, toast) => {
    const { vm, current } = openPage(name, { modes })
    for (const [sub, letter] of taps) vm.checkAnswer({ option: letter }, 'BTEST', sub)
    vm.answerQuestion()
    await flushPromises()
    expect(toasts()).toEqual([toast])
    expect(current().user_answer).toBeUndefined()
    expect(platform.request).not.toHaveBeenCalled()
  })

  it('confirm on an answered question refuses a second submission', async () => {
    const { vm } = openPage('multi', { questions: [{ ...QUESTIONS.multi, user_answer: 'A' }] })
    vm.answerQuestion()
    expect(toasts()).toEqual(['本题已答，不可重复提交'])
  })

  it('a text answer takes 3000 characters, ignores a 3001st, and a right text moves on', async () => {
    serve({ 'questions/answer_question': OK })
    const { vm, current, next } = openPage('text')
    vm.inputAnswer({ detail: { value: '字'.repeat(3000) } })
    await flushPromises()
    expect(current().select_user_answer).toHaveLength(3000)
    vm.inputAnswer('字'.repeat(3001))
    await flushPromises()
    expect(current().select_user_answer).toHaveLength(3000)
    vm.inputAnswer('模型答案')
    vm.answerQuestion()
    await vi.advanceTimersByTimeAsync(300)
    expect(current().user_answer).toBe('模型答案')
    expect(next).toHaveBeenCalledTimes(1)
  })
})

describe('storing questions', () => {
  it('setQuestion writes every loaded copy of the same index and keeps the current record in step', async () => {
    const twice = [QUESTIONS.single, QUESTIONS.multi, { ...QUESTIONS.single }]
    const { vm, current } = openPage('single', { questions: twice })
    await vm.setQuestion(current(), 'A', 'B')
    expect(stored(vm, 101).map((q) => [q.select_user_answer, q.user_answer])).toEqual([
      ['A', 'B'],
      ['A', 'B'],
    ])
    expect(current()).toMatchObject({ select_user_answer: 'A', user_answer: 'B' })
  })

  it('a late store about another question does not take the current slot', async () => {
    const { vm, current } = openPage('single')
    await vm.setQuestion({ index: QUESTIONS.multi.index }, undefined, 'A')
    expect(current().id).toBe(101)
    expect(stored(vm, 102)[0].user_answer).toBe('A')
  })

  it('patchQuestionById merges fields into every record with that id', async () => {
    const { vm, current } = openPage('single')
    await vm.patchQuestionById('101', { is_has_note: 1 })
    expect(current().is_has_note).toBe(1)
    expect(stored(vm, 102)[0].is_has_note).toBeUndefined()
  })

  it('toggleExpandExplain flips the fold of the named question only', async () => {
    const { vm, current } = openPage('single')
    await vm.toggleExpandExplain({ detail: { question: { id: 102, index: 5 } } })
    expect(stored(vm, 102)[0]._expand_explain_show).toBe(true)
    expect(current()._expand_explain_show).toBeUndefined()
    await vm.toggleExpandExplain({ detail: { question: { id: 102, index: 5 } } })
    expect(stored(vm, 102)[0]._expand_explain_show).toBe(false)
  })

  it('loadStudyModes reads the stored modes', async () => {
    const { vm } = openPage('single')
    platform.setStorageSync('training_question_font_model', 2)
    platform.setStorageSync('training_question_is_reading_mode', true)
    await vm.loadStudyModes()
    expect(vm.data).toMatchObject({ font_model: 2, is_reading_mode: true, auto_next: true })
  })
})

describe('redo', () => {
  const answered = (q, user_answer) => ({ ...q, user_answer, select_user_answer: 'x', btest_answers: ['A'] })

  it.each([
    ['JDTEST', 'text', { answer_status: -1 }],
    ['TKTEST', 'fill', { answer_status: -1 }],
    ['ATEST', 'single', {}],
  ])('%s: success clears the answer and sends the context', async (_, name, extra) => {
    serve({ 'questions/reset_single_question': OK })
    const q = answered(QUESTIONS[name], 'A')
    const { vm, current } = openPage(name, { questions: [q] })
    await vm.resetSingleQuestion()
    const sent = sentTo('questions/reset_single_question')[0]
    expect(sent).toMatchObject({ method: 'chapter_questions', param_data: LIST_PARAM, chapter_question_id: q.id, ...extra })
    expect(sent.answer_position).toBeUndefined()
    if (!extra.answer_status) expect(sent.answer_status).toBeUndefined()
    expect(current()).toMatchObject({ user_answer: '', select_user_answer: '', btest_answers: [] })
    expect(toasts()).toEqual(['本题答案已清除，你可以重新答题'])
  })

  it.each([
    ['the service reason', { error_code: 3, error_reason: '不能重做' }, '不能重做'],
    ['the fixed text without a reason', { error_code: 3 }, '重做失败'],
    ['the transport reason', new Error('down'), 'request:fail'],
  ])('failure shows %s and keeps the answer', async (_, answer, toast) => {
    serve({ 'questions/reset_single_question': answer })
    const { vm, current } = openPage('single', { questions: [answered(QUESTIONS.single, 'C')] })
    await vm.resetSingleQuestion()
    expect(current().user_answer).toBe('C')
    expect(toasts()).toEqual([toast])
  })

  it.each([
    ['reading mode', answered(QUESTIONS.single, 'C'), { is_reading_mode: true }, '请切换答题模式，再进行重做'],
    ['an unanswered question', QUESTIONS.single, {}, '本题未做答，无需重做'],
  ])('refused in %s without a request', async (_, q, modes, toast) => {
    const { vm } = openPage('single', { questions: [q], modes })
    await vm.resetSingleQuestion()
    expect(toasts()).toEqual([toast])
    expect(platform.request).not.toHaveBeenCalled()
  })

  it('redo of a question named by the view acts on that question', async () => {
    serve({ 'questions/reset_single_question': OK })
    const { vm } = openPage('single', { questions: [QUESTIONS.single, answered(QUESTIONS.multi, 'A')] })
    await vm.resetSingleQuestion({ detail: { question: { id: 102, index: 5 } } })
    expect(sentTo('questions/reset_single_question')[0].chapter_question_id).toBe(102)
    expect(stored(vm, 102)[0].user_answer).toBe('')
  })
})

describe('favourites and type description', () => {
  it('toggling twice sends is_add 1 then 0 and leaves the counter as delivered', async () => {
    serve({ 'collect_questions/collect': OK })
    const { vm, current } = openPage('single', { questions: [{ ...QUESTIONS.single, collect_num: 7 }] })
    await vm.toggleCollect()
    expect(current()).toMatchObject({ is_collect: 1, isCollect: true, collect_num: 7 })
    await vm.toggleCollect()
    expect(current()).toMatchObject({ is_collect: 0, isCollect: false, collect_num: 7 })
    expect(sentTo('collect_questions/collect').map((d) => [d.is_add, d.chapter_question_id, d.param_data, d.chapter_menu_id])).toEqual([
      [1, 101, LIST_PARAM, 3],
      [0, 101, LIST_PARAM, 3],
    ])
    expect(platform.request.mock.calls.every(([c]) => c.method === 'GET')).toBe(true)
    expect(toasts()).toEqual(['收藏成功', '已取消收藏'])
  })

  it.each([
    [{ error_code: 2, error_reason: '未登录' }, '未登录'],
    [{ error_code: 2 }, '收藏操作失败'],
  ])('a refused favourite (%j) changes nothing', async (answer, toast) => {
    serve({ 'collect_questions/collect': answer })
    const { vm, current } = openPage('single', { questions: [{ ...QUESTIONS.single, is_collect: 1 }] })
    await vm.toggleCollect()
    expect(sentTo('collect_questions/collect')[0].is_add).toBe(0)
    expect(current().is_collect).toBe(1)
    expect(toasts()).toEqual([toast])
  })

  it('the type description opens the page dialog; a failure shows nothing', async () => {
    serve({ 'chapter_questions/style_explains': { error_code: 0, data: { style_explains: '单选题说明' } } })
    const { vm, showMessageDialog } = openPage('a3')
    await vm.questionTypeDescription()
    expect(sentTo('chapter_questions/style_explains')[0]).toMatchObject({ chapter_question_id: 103, examination_paper_id: 8 })
    expect(showMessageDialog).toHaveBeenCalledWith({ title: '题型说明', content: '单选题说明', confirmText: '知道了' })
    serve({ 'chapter_questions/style_explains': { error_code: 1 } })
    await vm.questionTypeDescription()
    expect(showMessageDialog).toHaveBeenCalledTimes(1)
    expect(platform.showModal).not.toHaveBeenCalled()
  })
})
