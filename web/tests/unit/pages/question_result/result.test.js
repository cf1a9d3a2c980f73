// The result page and the rate page with a faked service: the figure for a
// paper and for an accuracy, the grid looks, the buttons the service chose
// and their actions, asking again on every showing; the rate page's title,
// chart, gauge arc and the address of its explanations.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import { globalData } from '../../../../src/core/config/layout.js'
import { clientConfig } from '../../../../src/core/config/service.js'
import ResultPage from '../../../../src/pages/question_result/index.vue'
import RatePage from '../../../../src/pages/node_result/index.vue'
import { cardStyle, resultButtons } from '../../../../src/pages/question_result/model.js'
import { drawGauge, gaugeArc } from '../../../../src/pages/node_result/model.js'
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, toasts, sentTo } = service
const redirects = () => service.router.redirectTo.mock.calls.map(([o]) => o.url)
const pushes = () => service.router.navigateTo.mock.calls.map(([o]) => o.url)

async function showResult(query = { method: 'chapter_questions', chapter_id: '3' }) {
  const page = open(ResultPage)
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return page
}

const CARDS = [
  { answer_position: 1, status: 1, url: 'app://questions/list?method=chapter_questions&answer_position=1' },
  { answer_position: 2, status: -1 },
  { answer_position: 3, status: 0 },
  { answer_position: 4, status: 2 },
]

describe('result page', () => {
  it('a paper without a pass mark shows the score, the full marks and no pass part', async () => {
    serve({ 'questions/node_result_v3': { error_code: 0, is_paper: 1, right_num: 72, total_scores: 100, error_num: 3, un_finish_num: 1, cards: [] } })
    const page = await showResult()
    expect(page.find('.result-page__score').text()).toBe('72分')
    expect(page.find('.result-page__total').text()).toBe('总分：100分')
    expect(page.text()).toContain('答对 72 题')
    expect(page.text()).toContain('答错 3 题')
    expect(page.text()).toContain('未答 1 题')
  })

  it('with a pass mark the line goes on; an accuracy result shows the rate and "正确率"', async () => {
    serve({ 'questions/node_result_v3': { error_code: 0, data: { is_paper: 1, right_num: 60, total_scores: 100, pass_scores: 60 } } })
    expect((await showResult()).find('.result-page__total').text()).toBe('总分：100分 / 及格线：60分')
    serve({ 'questions/node_result_v3': { error_code: 0, is_paper: 0, right_rate: '66.67' } })
    const rate = await showResult()
    expect(rate.find('.result-page__rate').text()).toBe('66.67%')
    expect(rate.find('.result-page__label').text()).toBe('正确率')
  })

  it('sends the whole normalised query, and again when shown again', async () => {
    serve({ 'questions/node_result_v3': { error_code: 0, right_rate: 10, cards: CARDS } })
    const page = await showResult({ method: 'chapter_questions', chapter_id: '3,3', close: '1' })
    expect(sentTo('questions/node_result_v3')[0]).toMatchObject({ method: 'chapter_questions', chapter_id: '3', close: '1' })
    page.vm.onShow()
    await flushPromises()
    expect(sentTo('questions/node_result_v3')).toHaveLength(2)
  })

  it('grid: looks by status (0 and 2 are wrong), a tap opens the entry address as a new page, none without one', async () => {
    serve({ 'questions/node_result_v3': { error_code: 0, right_rate: 10, e_book_point_title: '第一章', cards: CARDS } })
    const page = await showResult()
    const circles = page.findAll('.result-page__circle')
    expect(circles.map((c) => c.classes().find((k) => ['right', 'wrong', 'no-answer'].includes(k)))).toEqual(['right', 'no-answer', 'wrong', 'wrong'])
    expect(circles.map((c) => c.text())).toEqual(['1', '2', '3', '4'])
    expect(page.find('.result-page__grid-title').text()).toBe('第一章')
    await circles[1].trigger('click')
    await circles[0].trigger('click')
    await flushPromises()
    expect(pushes()).toEqual(['/pages/training_question/index?method=chapter_questions&answer_position=1'])
  })

  it('a failed answer shows nothing and no message', async () => {
    serve({ 'questions/node_result_v3': { error_code: 3, error_reason: '服务繁忙' } })
    const page = await showResult()
    expect(page.find('.result-page__figure').exists()).toBe(false)
    expect(toasts()).toEqual([])
  })

  it.each([
    [
      'both buttons: outlined left, filled right',
      { left_button_text: '查看解析', left_button_url: 'a', right_button_text: '继续做题', right_button_url: 'b' },
      [
        ['查看解析', 'outline', false],
        ['继续做题', 'filled', false],
      ],
    ],
    ['only the right one takes the whole width', { right_button_text: '继续做题', right_button_url: 'b' }, [['继续做题', 'filled', true]]],
    ['an empty text hides its button', { left_button_text: '', left_button_url: 'a' }, []],
  ])('%s', (_, result, expected) => {
    expect(resultButtons(result).map((b) => [b.text, b.look, b.wide])).toEqual(expected)
  })

  it('an address button replaces the page; "share" does nothing', async () => {
    serve({
      'questions/node_result_v3': {
        error_code: 0,
        left_button_text: '分享',
        left_button_url: 'share',
        right_button_text: '继续做题',
        right_button_url: 'app://questions/list?method=chapter_questions&answer_position=11',
      },
    })
    const page = await showResult()
    const [share, next] = page.findAll('.result-page__button')
    await share.trigger('click')
    await next.trigger('click')
    await flushPromises()
    expect(redirects()).toEqual(['/pages/training_question/index?method=chapter_questions&answer_position=11'])
    expect(pushes()).toEqual([])
  })

  it('"restart" asks first, resets with the whole query and goes to the answer url; a refusal shows its reason and stays', async () => {
    serve({
      'questions/node_result_v3': { error_code: 0, right_button_text: '重新估分', right_button_url: 'restart' },
      'questions/card_reset': { error_code: 0, url: 'app://questions/list?method=chapter_questions' },
    })
    const page = await showResult({ method: 'chapter_questions', chapter_id: '3' })
    platform.showModal.mockResolvedValueOnce({ confirm: false, cancel: true })
    await page.find('.result-page__button').trigger('click')
    await flushPromises()
    expect(sentTo('questions/card_reset')).toEqual([])
    await page.find('.result-page__button').trigger('click')
    await flushPromises()
    expect(platform.showModal.mock.calls[1][0]).toMatchObject({
      title: '确认重新估分吗？',
      content: '重新估分会重置本次答题记录',
      confirmText: '确认',
      cancelText: '取消',
    })
    expect(platform.showLoading).toHaveBeenCalledWith(expect.objectContaining({ title: '重置中，请稍等...' }))
    expect(platform.hideLoading).toHaveBeenCalled()
    expect(sentTo('questions/card_reset')[0]).toMatchObject({ method: 'chapter_questions', chapter_id: '3' })
    expect(redirects()).toEqual(['/pages/training_question/index?method=chapter_questions'])
    serve({ 'questions/card_reset': { error_code: 9, error_reason: '重置太频繁' } })
    await page.find('.result-page__button').trigger('click')
    await flushPromises()
    expect(toasts()).toEqual(['重置太频繁'])
    expect(redirects()).toHaveLength(1)
  })

  it.each([
    [1, 'right'],
    [-1, 'no-answer'],
    [0, 'wrong'],
    [2, 'wrong'],
    ['1', 'right'],
  ])('cardStyle(%j) is %s', (status, look) => {
    expect(cardStyle(status)).toBe(look)
  })
})

describe('rate page', () => {
  const RATE = {
    error_code: 0,
    current_daily_exercise_rate: 80,
    last_daily_exercise_rate: 60,
    is_high_standard: 1,
    rate_tip_text: { text_xcx_html: '<p>保持节奏</p>' },
    question_num: 10,
    right_num: 8,
    error_num: 1,
    un_finish_num: 1,
    examination_btn_guide_text: '看看错在哪',
    analysis_url: 'app://questions/analysis?id=5',
  }
  async function showRate(body, query = { method: 'daily_exercise_questions', exam_mode: '2', param_data: '{"d":1}', other: 'x' }) {
    serve({ 'questions/node_result': body })
    const page = open(RatePage)
    await page.vm.onLoad(query)
    await flushPromises()
    return page
  }

  it('asks the mini-program base with method, exam_mode and param_data only', async () => {
    await showRate(RATE)
    const call = platform.request.mock.calls.at(-1)[0]
    expect(call.url).toBe('http://127.0.0.1:27777/wxcx/questions/node_result')
    expect(call.data).toMatchObject({ method: 'daily_exercise_questions', exam_mode: '2', param_data: '{"d":1}' })
    expect(call.data.other).toBeUndefined()
  })

  it('a rise: "太棒了～", the number raised, current label on top, the guide bubble and the summary', async () => {
    const page = await showRate(RATE)
    expect(page.find('.rate-page__title').text()).toBe('太棒了～')
    expect(page.find('.rate-page__gauge-value').classes()).toContain('rate-page__gauge-value--up')
    expect(page.findAll('.rate-page__chart-labels span').map((s) => s.text())).toEqual(['当前正确率', '上次正确率'])
    expect(page.find('.rate-page__chart-line').text()).toContain('60%')
    expect(page.find('.rate-page__guide').text()).toBe('看看错在哪')
    expect(page.find('.rate-page__summary').text()).toBe('本次共10题，答对8题，答错1题，未答1题')
    expect(page.find('.rate-page__tip').text()).toBe('保持节奏')
  })

  it('a fall: "真可惜～" when below the standard, dark number, last label on top, no bubble', async () => {
    const page = await showRate({ ...RATE, current_daily_exercise_rate: 40, is_high_standard: 0 })
    expect(page.find('.rate-page__title').text()).toBe('真可惜～')
    expect(page.find('.rate-page__gauge-value').classes()).not.toContain('rate-page__gauge-value--up')
    expect(page.findAll('.rate-page__chart-labels span').map((s) => s.text())).toEqual(['上次正确率', '当前正确率'])
    expect(page.find('.rate-page__guide').exists()).toBe(false)
  })

  it('no earlier rate: no chart and the other header picture', async () => {
    const page = await showRate({ ...RATE, last_daily_exercise_rate: -1 })
    expect(page.find('.rate-page__chart').exists()).toBe(false)
    expect(page.find('.rate-page__header--first').exists()).toBe(true)
  })

  it('a failed answer shows nothing', async () => {
    const page = await showRate({ error_code: 2 })
    expect(page.find('.rate-page__title').exists()).toBe(false)
  })

  it('"查看答案解析" replaces the page with the in-app web page at the touch address with code, sid and the version flag', async () => {
    platform.setStorageSync('device_sid_0', '1s42')
    const saved = globalData.is_high_version
    globalData.is_high_version = false
    const page = await showRate(RATE)
    await page.find('.rate-page__button').trigger('click')
    await flushPromises()
    globalData.is_high_version = saved
    const address = `${clientConfig.root.domain}touch/questions/analysis?id=5&code=${clientConfig.code}&sid=1s42&is_high_version=0`
    expect(redirects()).toEqual([`/pages/webview/index?url=${encodeURIComponent(address)}`])
  })

  it('a rate of 50 draws the arc from the bottom, clockwise, through half the circle, scaled for the screen', () => {
    expect(gaugeArc(50)).toEqual({ start: Math.PI / 2, end: Math.PI * 1.5 })
    expect(gaugeArc(150).end).toBeCloseTo(Math.PI / 2 + 2 * Math.PI)
    const gradient = { addColorStop: vi.fn() }
    const ctx = { setTransform: vi.fn(), clearRect: vi.fn(), createLinearGradient: vi.fn(() => gradient), beginPath: vi.fn(), arc: vi.fn(), stroke: vi.fn() }
    drawGauge(ctx, 50, { ratio: 4, from: '#ff894f', to: '#ffcf72' })
    expect(ctx.setTransform).toHaveBeenCalledWith(4, 0, 0, 4, 0, 0)
    expect(ctx.createLinearGradient).toHaveBeenCalledWith(200, 100, 100, 200)
    expect(gradient.addColorStop.mock.calls).toEqual([
      [0, '#ff894f'],
      [1, '#ffcf72'],
    ])
    expect(ctx.arc).toHaveBeenCalledWith(27.5, 27.5, 24.5, Math.PI / 2, Math.PI * 1.5, false)
    expect(ctx).toMatchObject({ lineWidth: 5, lineCap: 'round', strokeStyle: gradient })
  })
})
