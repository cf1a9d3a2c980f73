// The practice page with a faked service: opening (no method, no session,
// the start-question rule), going past the loaded window (end, summary with
// close=1, node report then the next window at index + 2, a failed report),
// the backward reload, forward swipes on the last loaded question, the
// answer card's jump and redo actions, and the footer.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { h } from 'vue'
import { platform } from '../../../../src/framework/index.js'
import { useFakeService } from '../../helpers/fakeService.js'

// the question view is another component's business: a card showing the id
vi.mock('../../../../src/components/question/QuestionCard.vue', () => ({
  default: {
    name: 'QuestionCard',
    props: ['question'],
    render() {
      return h('div', { class: 'qc', 'data-answer': this.question?.user_answer ?? '' }, `Q${this.question?.id}`)
    },
  },
}))
const { default: TrainingPage } = await import('../../../../src/pages/training_question/index.vue')

const service = useFakeService()
const { serve, toasts, sentTo } = service
const SIGNED_IN = '10001sabc'
const redirects = () => service.router.redirectTo.mock.calls.map(([o]) => o.url)

const question = (index, extra = {}) => ({
  id: 1000 + index,
  index,
  style_type: 'ATEST',
  answer: 'A',
  style_name: '单选题',
  chapter_menu_name: '第一章',
  chapter_menu_id: 3,
  ...extra,
})
const windowOf = (from, to, extra) => Array.from({ length: to - from + 1 }, (_, i) => question(from + i, extra))
const LIST = (from, to, more = {}) => ({
  error_code: 0,
  chapter_questions: windowOf(from, to),
  total_entries: 25,
  param_data: '{"exam_mode":1,"seq":"c3"}',
  url: 'app://questions/node_result?method=chapter_questions&chapter_menu_id=3&node_end=10',
  examination_name: '护理学',
  ...more,
})
const QUERY = { method: 'chapter_questions', exam_mode: '1', chapter_menu_id: '3' }

async function openPractice(query = QUERY, { sid = SIGNED_IN } = {}) {
  if (sid) platform.setStorageSync('device_sid_0', sid)
  const page = service.open(TrainingPage)
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return page
}
const current = (page) => page.vm.questions_current

describe('opening', () => {
  it('a query without method shows "暂无试题" and sends nothing', async () => {
    await openPractice({ exam_mode: '1' })
    expect(toasts()).toEqual(['暂无试题'])
    expect(sentTo('questions/list')).toEqual([])
  })

  it('without a session id goes to sign-in with the page address and loads nothing', async () => {
    await openPractice(QUERY, { sid: '' })
    expect(service.router.reLaunch.mock.calls[0][0].url).toBe(`/pages/login/index?url=${encodeURIComponent('/pages/training_question/index')}`)
    expect(sentTo('questions/list')).toEqual([])
  })

  it.each([
    ['answer_position 12 with no_skip_next 0 opens at index 12', { answer_position: 12, no_skip_next: 0 }, 1012],
    ['with no_skip_next 1 at index 11', { answer_position: 12, no_skip_next: 1 }, 1011],
    ['no loaded index 11: the first loaded question', { answer_position: 40, no_skip_next: 0 }, 1010],
    ['no answer_position: the first loaded question', {}, 1010],
  ])('%s', async (_, more, id) => {
    serve({ 'questions/list': LIST(10, 19, more) })
    const page = await openPractice()
    expect(current(page).id).toBe(id)
    expect(page.vm.current_question_index).toBe(id - 1000 + 1)
  })

  it('sends the whole normalised query, shows the header, progress and footer, and titles the page', async () => {
    serve({ 'questions/list': LIST(0, 9, { total_entries: 40 }) })
    const page = await openPractice({ ...QUERY, chapter_menu_id: '3,3', extra: 'x' })
    expect(sentTo('questions/list')[0]).toMatchObject({ method: 'chapter_questions', chapter_menu_id: '3', extra: 'x' })
    expect(page.find('.tq-header__chapter').text()).toBe('第一章')
    expect(page.find('.tq-progress__counter').text()).toBe('1/ 40')
    expect(page.find('.tq-progress__fill').attributes('style')).toContain('width: 2.5%')
    expect(page.findAll('.tq-footer button').map((b) => b.text())).toEqual(['期待您的评论', '上一题', '收藏', '笔记', '答题卡', '下一题'])
    expect(page.findAll('.tq-tool').map((b) => b.text())).toEqual(['草稿', '设置'])
  })

  it('a failed load shows the reason (or "加载失败") and draws no header, pager or footer', async () => {
    serve({ 'questions/list': { error_code: 4, error_reason: '' } })
    const page = await openPractice()
    expect(toasts()).toEqual(['加载失败'])
    expect(page.find('.tq-header').exists()).toBe(false)
    expect(page.find('.tq-pager-box').exists()).toBe(false)
    expect(page.find('.tq-footer').exists()).toBe(false)
  })

  it('only the current question and its neighbours are drawn', async () => {
    serve({ 'questions/list': LIST(0, 9) })
    const page = await openPractice()
    page.vm.setCurrent(4)
    await flushPromises()
    expect(page.findAll('.qc').map((c) => c.text())).toEqual(['Q1003', 'Q1004', 'Q1005'])
  })

  it.each([
    [{ method: 'chapter_questions', exam_mode: '4' }, false],
    [{ method: 'chapter_questions', exam_mode: '1' }, true],
  ])('the card button follows exam_mode (%j)', async (query, shown) => {
    serve({ 'questions/list': LIST(0, 9) })
    const page = await openPractice(query)
    expect(page.findAll('.tq-footer button').some((b) => b.text() === '答题卡')).toBe(shown)
  })

  it('the key-point bar hints until the analysis is shown', async () => {
    serve({ 'questions/list': { ...LIST(0, 1), chapter_questions: [question(0, { chapter_point_content: '洗手的时机', chapter_point_demand: 9 })] } })
    const page = await openPractice()
    expect(page.find('.tq-keypoint').text()).toBe('1考点：点击查看背题考点详细内容')
    page.vm.setData({ is_reading_mode: true })
    await flushPromises()
    expect(page.find('.tq-keypoint__text').text()).toBe('洗手的时机')
  })
})

describe('going on past the loaded window', () => {
  async function onLast(list, query = QUERY, modes = {}) {
    serve({ 'questions/list': list })
    const page = await openPractice(query)
    page.vm.setData(modes)
    page.vm.setCurrent(list.chapter_questions.length - 1)
    await flushPromises()
    return page
  }

  it('at a multiple of ten with summaries on: the summary address with close=1, replacing the page', async () => {
    const page = await onLast(LIST(0, 9))
    page.vm.next()
    await flushPromises()
    expect(redirects()).toHaveLength(1)
    const url = redirects()[0]
    expect(url.startsWith('/pages/question_result/index?')).toBe(true)
    expect(url).toContain('close=1')
    expect(url).toContain('node_end=10')
    expect(url).toContain(`param_data=${encodeURIComponent('{"exam_mode":1,"seq":"c3"}')}`)
    expect(sentTo('questions/node_result_v2')).toEqual([])
  })

  it('with the summary mode off: the node report, then the next window appended, asked at index + 2', async () => {
    const page = await onLast(LIST(0, 9), QUERY, { node_explain: false })
    serve({ 'questions/node_result_v2': { error_code: 0 }, 'questions/list': LIST(10, 19, { answer_position: 11, no_skip_next: 1 }) })
    page.vm.next()
    await flushPromises()
    expect(sentTo('questions/node_result_v2')[0]).toMatchObject({
      method: 'chapter_questions',
      chapter_question_id: 1009,
      chapter_menu_id: 3,
      param_data: '{"exam_mode":1,"seq":"c3"}',
    })
    expect(sentTo('questions/node_result_v2')[0].answer_position).toBeUndefined()
    expect(sentTo('questions/list')[1]).toMatchObject({ answer_position: 11, param_data: '{"exam_mode":1,"seq":"c3"}' })
    expect(page.vm.questions_data.chapter_questions).toHaveLength(20)
    expect(current(page).id).toBe(1010)
    expect(redirects()).toEqual([])
  })

  it('a failed node report shows its reason (or "上报失败") and stays', async () => {
    const page = await onLast(LIST(0, 14, { is_show_node: 1 }))
    serve({ 'questions/node_result_v2': { error_code: 3 } })
    page.vm.next()
    await flushPromises()
    expect(toasts()).toEqual(['上报失败'])
    expect(sentTo('questions/list')).toHaveLength(1)
    expect(current(page).id).toBe(1014)
  })

  it('on the last question of the sequence: the result address without close, even with summaries on', async () => {
    const page = await onLast(LIST(20, 24, { url: 'app://questions/complete_result?method=chapter_questions' }))
    page.vm.next()
    await flushPromises()
    const [path, query] = redirects()[0].split('?')
    expect(path).toBe('/pages/question_result/index')
    expect(Object.fromEntries(new URLSearchParams(query))).toEqual({
      exam_mode: '1',
      chapter_menu_id: '3',
      param_data: '{"exam_mode":1,"seq":"c3"}',
      method: 'chapter_questions',
    })
  })

  it('the daily exercise goes to its result address whenever the window is passed', async () => {
    const page = await onLast(LIST(0, 2, { url: 'app://questions/daily_exercise_complete_result?method=daily_exercise_questions' }), {
      method: 'daily_exercise_questions',
      exam_mode: '1',
    })
    expect(page.findAll('.tq-tool').map((b) => b.text())).toEqual(['章节', '草稿', '设置'])
    page.vm.next()
    await flushPromises()
    expect(redirects()[0]).toMatch(/^\/pages\/question_result\/index\?/)
  })

  it('a list without url leaves the learner where they are', async () => {
    const page = await onLast(LIST(20, 24, { url: '' }))
    page.vm.next()
    await flushPromises()
    expect(redirects()).toEqual([])
    expect(current(page).id).toBe(1024)
  })

  it('nothing happens while a load is in flight', async () => {
    const page = await onLast(LIST(0, 9), QUERY, { node_explain: false, is_get_question: true })
    serve({ 'questions/node_result_v2': { error_code: 0 } })
    page.vm.next()
    await flushPromises()
    expect(sentTo('questions/node_result_v2')).toEqual([])
  })
})

describe('"上一题" and the backward reload', () => {
  it('on the first loaded question of index 30 reloads with answer_position 30 and the list param_data, replacing the window', async () => {
    serve({ 'questions/list': LIST(30, 39, { total_entries: 60 }) })
    const page = await openPractice()
    serve({ 'questions/list': LIST(20, 29, { total_entries: 60, answer_position: 30, no_skip_next: 1 }) })
    page.vm.prev()
    await flushPromises()
    expect(sentTo('questions/list')[1]).toMatchObject({ method: 'chapter_questions', answer_position: 30, param_data: '{"exam_mode":1,"seq":"c3"}' })
    expect(page.vm.params.answer_position).toBe(30)
    expect(page.vm.questions_data.chapter_questions.map((q) => q.index)).toEqual([20, 21, 22, 23, 24, 25, 26, 27, 28, 29])
    expect(current(page).index).toBe(29)
  })

  it('inside the window moves back one; at index 0 nothing happens', async () => {
    serve({ 'questions/list': LIST(0, 9) })
    const page = await openPractice()
    page.vm.setCurrent(3)
    page.vm.prev()
    expect(current(page).index).toBe(2)
    page.vm.setCurrent(0)
    page.vm.prev()
    await flushPromises()
    expect(sentTo('questions/list')).toHaveLength(1)
  })
})

describe('forward swipes on the last loaded question', () => {
  async function lastOfWindow() {
    // the report is refused, so the learner stays on the last question and
    // only the once-per-gesture rule stops a second report
    serve({ 'questions/list': LIST(0, 14), 'questions/node_result_v2': { error_code: 3 } })
    const page = await openPractice()
    page.vm.setCurrent(14)
    await flushPromises()
    return page
  }
  const box = (page) => page.find('.tq-pager-box')

  it.each([
    ['a drag of 25 px left goes on', [[-25, 3]], null, 1],
    ['a touch of 20 px left alone does not', [[-20, 2]], null, 0],
    ['20 px with the pager reporting 12 px does', [[-20, 2]], [-12, 1], 1],
    ['a mostly vertical drag does not', [[-30, 40]], null, 0],
    [
      'one gesture goes on at most once',
      [
        [-30, 0],
        [-60, 0],
        [-90, 0],
      ],
      [-40, 0],
      1,
    ],
  ])('%s', async (_, moves, pager, reports) => {
    const page = await lastOfWindow()
    await box(page).trigger('pointerdown', { clientX: 300, clientY: 200 })
    for (const [dx, dy] of moves) await box(page).trigger('pointermove', { clientX: 300 + dx, clientY: 200 + dy })
    if (pager) page.findComponent({ name: 'KPager' }).vm.$emit('transition', { detail: { dx: pager[0], dy: pager[1], pointerType: 'touch' } })
    const [dx, dy] = moves.at(-1)
    await box(page).trigger('pointerup', { clientX: 300 + dx, clientY: 200 + dy })
    await flushPromises()
    expect(sentTo('questions/node_result_v2')).toHaveLength(reports)
  })

  it('a drag to the left on another question only turns the page', async () => {
    const page = await lastOfWindow()
    page.vm.setCurrent(5)
    await flushPromises()
    await box(page).trigger('pointerdown', { clientX: 300, clientY: 200 })
    await box(page).trigger('pointerup', { clientX: 200, clientY: 200 })
    page.findComponent({ name: 'KPager' }).vm.$emit('change', { detail: { current: 6, source: 'touch' } })
    await flushPromises()
    expect(current(page).index).toBe(6)
    expect(sentTo('questions/node_result_v2')).toEqual([])
  })
})

describe('the loaded window', () => {
  it('an answer redraws its slide although the records are kept raw', async () => {
    serve({ 'questions/list': LIST(0, 9), 'questions/answer_question': { error_code: 0 } })
    const page = await openPractice()
    page.vm.setCurrent(3)
    await flushPromises()
    page.vm.checkAnswer({ option: 'C' }, 'ATEST')
    await flushPromises()
    expect(page.findAll('.qc').map((c) => c.attributes('data-answer'))).toEqual(['', 'C', ''])
    expect(current(page).user_answer).toBe('C')
  })

  it('a window delivered under data is kept once, prepared', async () => {
    const { chapter_questions: list, ...rest } = LIST(0, 9)
    serve({ 'questions/list': { ...rest, data: { chapter_questions: list, extra: 1 } } })
    const page = await openPractice()
    expect(page.vm.questions_data.chapter_questions).toHaveLength(10)
    expect(page.vm.questions_data.data).toEqual({ extra: 1 })
  })
})

describe('moving on after a right answer', () => {
  it('a right single choice moves on after 300 ms; a wrong one stays', async () => {
    serve({ 'questions/list': LIST(0, 9), 'questions/answer_question': { error_code: 0 } })
    const page = await openPractice()
    page.vm.checkAnswer({ option: 'B' }, 'ATEST')
    await vi.advanceTimersByTimeAsync(400)
    expect(current(page).index).toBe(0)
    page.vm.setCurrent(1)
    page.vm.checkAnswer({ option: 'A' }, 'ATEST')
    await vi.advanceTimersByTimeAsync(299)
    expect(current(page).index).toBe(1)
    await vi.advanceTimersByTimeAsync(2)
    expect(current(page).index).toBe(2)
    expect(sentTo('questions/answer_question').map((s) => [s.answer_position, s.answer, s.param_data])).toEqual([
      [0, 'B', '{"exam_mode":1,"seq":"c3"}'],
      [1, 'A', '{"exam_mode":1,"seq":"c3"}'],
    ])
  })
})

describe('the answer card from the page', () => {
  const CARD = {
    error_code: 0,
    card_list: [{ answer_position: 11, status: 1, url: 'app://questions/list?method=chapter_questions&answer_position=11' }],
    right_num: 1,
    error_num: 0,
    unfinish_num: 24,
    current_page: 1,
    total_page: 1,
  }

  it('opens at the current position with the sequence exam mode and jumps to a tapped number, replacing the page', async () => {
    serve({ 'questions/list': LIST(10, 19, { param_data: '{"exam_mode":2}' }), 'questions/card': CARD })
    const page = await openPractice({ method: 'chapter_questions', chapter_menu_id: '3' })
    page.vm.setCurrent(2)
    page.vm.showCardPop()
    await flushPromises()
    expect(sentTo('questions/card')[0]).toMatchObject({
      method: 'chapter_questions',
      answer_position: 13,
      exam_mode: 2,
      current_position: 13,
      param_data: '{"exam_mode":2}',
    })
    document.body.querySelector('.card-popup__circle').click()
    await flushPromises()
    expect(redirects()).toEqual(['/pages/training_question/index?method=chapter_questions&answer_position=11'])
  })

  it('"错题重做" sends error_reset with the question param_data and context and follows the url; a failure says "重置失败"', async () => {
    serve({
      'questions/list': LIST(0, 9),
      'questions/card': { ...CARD, error_num: 2 },
      'questions/error_reset': { error_code: 0, url: 'app://questions/list?method=chapter_questions&answer_position=4' },
    })
    const page = await openPractice()
    page.vm.setData({ 'questions_current.param_data': 'Q-PARAM' })
    page.vm.showCardPop()
    await flushPromises()
    const action = () => [...document.body.querySelectorAll('.card-popup__action')].find((b) => b.textContent === '错题重做')
    action().click()
    await flushPromises()
    expect(sentTo('questions/error_reset')[0]).toMatchObject({ method: 'chapter_questions', param_data: 'Q-PARAM', chapter_menu_id: 3 })
    expect(platform.showLoading).toHaveBeenCalledWith(expect.objectContaining({ title: '加载中...' }))
    expect(redirects()).toEqual(['/pages/training_question/index?method=chapter_questions&answer_position=4'])
    serve({ 'questions/error_reset': { error_code: 1 } })
    page.vm.showCardPop()
    await flushPromises()
    action().click()
    await flushPromises()
    expect(toasts()).toContain('重置失败')
  })

  it('"清空重做" asks in ClearCardDialog: cancel sends nothing, confirm resets and follows the url, a failure says "清空失败"', async () => {
    serve({
      'questions/list': LIST(0, 9),
      'questions/card': CARD,
      'questions/card_reset': { error_code: 0, url: 'app://questions/list?method=chapter_questions' },
    })
    const page = await openPractice()
    page.vm.showCardPop()
    await flushPromises()
    const clear = () => [...document.body.querySelectorAll('.card-popup__action')].find((b) => b.textContent === '清空重做').click()
    const dialogButton = (text) => [...document.body.querySelectorAll('.clear-card__button')].find((b) => b.textContent === text)
    clear()
    await flushPromises()
    expect(document.body.querySelector('.clear-card__text').textContent).toBe('确定要清除本章做题记录吗？清除后无法恢复了，请谨慎操作')
    dialogButton('取消').click()
    await flushPromises()
    expect(sentTo('questions/card_reset')).toEqual([])
    expect(document.body.querySelector('.clear-card')).toBeNull()
    clear()
    await flushPromises()
    dialogButton('确认').click()
    await flushPromises()
    expect(sentTo('questions/card_reset')[0]).toMatchObject({ method: 'chapter_questions', param_data: '{"exam_mode":1,"seq":"c3"}' })
    expect(redirects()).toEqual(['/pages/training_question/index?method=chapter_questions'])
    serve({ 'questions/card_reset': { error_code: 5 } })
    clear()
    await flushPromises()
    dialogButton('确认').click()
    await flushPromises()
    expect(toasts()).toContain('清空失败')
  })
})
