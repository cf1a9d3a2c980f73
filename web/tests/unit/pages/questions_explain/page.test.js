// The explanation page with a faked service: the forced query values on
// every load, reading mode locked on whatever is stored and whatever the
// settings panel changes, the refusal of answers, every slide drawn, no
// swipe past the loaded window, the five-column card.
import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import { useFakeService } from '../../helpers/fakeService.js'
import ExplainPage from '../../../../src/pages/questions_explain/index.vue'

const service = useFakeService()
const { serve, toasts, sentTo } = service

const question = (index, extra = {}) => ({
  id: 2000 + index,
  index,
  style_type: 'ATEST',
  answer: 'B',
  style_name: '单选题',
  chapter_menu_name: '第二章',
  chapter_menu_id: 4,
  selected_items: [
    { option: 'A', content: '甲' },
    { option: 'B', content: '乙' },
  ],
  pure_explain: `<p>解析${index}</p>`,
  ...extra,
})
const LIST = (from, to, more = {}) => ({
  error_code: 0,
  chapter_questions: Array.from({ length: to - from + 1 }, (_, i) => question(from + i)),
  total_entries: 30,
  param_data: 'PD',
  url: 'app://questions/complete_result?method=chapter_questions',
  ...more,
})

// the page stack would unload them (their keys go with them)
const opened = []
afterEach(() => {
  while (opened.length) opened.pop().vm.onUnload()
})

async function openExplain(query = { method: 'chapter_questions', exam_mode: '2', no_skip_next: '0', chapter_menu_id: '4' }) {
  platform.setStorageSync('device_sid_0', '10001sabc')
  platform.setStorageSync('training_question_is_reading_mode', false)
  const page = service.open(ExplainPage)
  opened.push(page)
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return page
}

describe('explanation page', () => {
  it('loads with exam_mode 5 and no_skip_next 1 whatever the query says, and is the explain style', async () => {
    serve({ 'questions/list': LIST(0, 2) })
    const page = await openExplain()
    expect(sentTo('questions/list')[0]).toMatchObject({ method: 'chapter_questions', exam_mode: 5, no_skip_next: 1, chapter_menu_id: '4' })
    expect(page.vm).toMatchObject({ page_type: 7, exam_style: 'explain', show_reading_mode_toggle: false, is_reading_mode: true })
    expect(page.find('.questions-explain-page').exists()).toBe(true)
    expect(page.find('.training-question-page').exists()).toBe(false)
  })

  it('with reading mode stored off every question shows its answer, and a tap on an option is refused', async () => {
    serve({ 'questions/list': LIST(0, 2) })
    const page = await openExplain()
    // every slide is drawn, each with its analysis
    expect(page.findAll('.q-card')).toHaveLength(3)
    expect(page.findAll('.q-card').every((card) => card.text().includes('您未作答'))).toBe(true)
    await page.find('.k-pager__slide[data-index="0"] .q-option[data-option="A"]').trigger('click')
    expect(toasts()).toContain('背题模式下不可作答，请先在设置中关闭')
    expect(sentTo('questions/answer_question')).toEqual([])
    expect(platform.getStorageSync('training_question_is_reading_mode')).toBe(false)
  })

  it('changing the font size in the settings panel keeps reading mode on; the panel shows no summary or auto-next switch', async () => {
    serve({ 'questions/list': LIST(0, 2), 'users/user_app_setting': { error_code: 0 } })
    const page = await openExplain()
    page.vm.openSettings()
    await flushPromises()
    const labels = [...document.body.querySelectorAll('.settings-popup__label')].map((el) => el.textContent)
    expect(labels).toEqual(['字体大小', '夜间模式'])
    const buttons = [...document.body.querySelectorAll('.settings-popup__action')].map((el) => el.textContent)
    expect(buttons).toEqual(['切换章节', '重做本题'])
    document.body.querySelector('.settings-popup__font[data-size="3"]').click()
    await flushPromises()
    expect(page.vm.font_model).toBe(3)
    expect(page.vm.is_reading_mode).toBe(true)
    document.body.querySelectorAll('.settings-popup__action')[1].click()
    await flushPromises()
    expect(toasts()).toContain('请切换答题模式，再进行重做')
  })

  it('a forward swipe on the last loaded question loads nothing; "下一题" loads the next window with the forced values', async () => {
    serve({ 'questions/list': LIST(0, 2), 'questions/node_result_v2': { error_code: 0 } })
    const page = await openExplain()
    page.vm.setCurrent(2)
    await flushPromises()
    page.vm.gestureStart({ clientX: 300, clientY: 100 })
    page.vm.gestureEnd({ clientX: 200, clientY: 100 })
    page.vm.pagerShift({ detail: { dx: -80, dy: 0 } })
    await flushPromises()
    expect(sentTo('questions/node_result_v2')).toEqual([])
    page.vm.next()
    await flushPromises()
    expect(sentTo('questions/list')).toHaveLength(2)
    expect(sentTo('questions/list')[1]).toMatchObject({ exam_mode: 5, no_skip_next: 1, answer_position: 4, param_data: 'PD' })
  })

  it('the keys work as the taps do: a letter is refused, → moves on', async () => {
    serve({ 'questions/list': LIST(0, 2) })
    const page = await openExplain()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true, cancelable: true }))
    expect(toasts()).toContain('背题模式下不可作答，请先在设置中关闭')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }))
    await flushPromises()
    expect(page.vm.current_index).toBe(1)
  })

  it('the answer card has five columns on a wide window', async () => {
    serve({ 'questions/list': LIST(0, 2) })
    const page = await openExplain()
    expect(page.vm.window_width).toBeGreaterThan(600)
    expect(page.vm.$refs.card.wideColumns).toBe(false)
  })
})
