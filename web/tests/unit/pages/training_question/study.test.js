// The study tools on the practice page, with the real question card and a
// faked service: the header tools, settings merged into the page (text size
// on every question, night mode on the whole document), the prompts of a
// list response, pictures from rich text, the mnemonic and extension
// entries, the audio player and the answering keys.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import { clientConfig } from '../../../../src/core/config/service.js'
import { isNightMode, setNightMode } from '../../../../src/styles/theme.js'
import { useFakeService } from '../../helpers/fakeService.js'
import TrainingPage from '../../../../src/pages/training_question/index.vue'

const service = useFakeService()
const { serve, toasts, sentTo } = service
const $ = (selector) => document.body.querySelector(selector)
const $$ = (selector) => [...document.body.querySelectorAll(selector)]

const OPTIONS = [
  { option: 'A', content: '甲' },
  { option: 'B', content: '乙' },
  { option: 'C', content: '丙' },
]
const question = (index, extra = {}) => ({
  id: 3000 + index,
  index,
  style_type: 'ATEST',
  answer: 'B',
  style_name: '单选题',
  chapter_menu_name: '第三章',
  chapter_menu_id: 5,
  selected_items: OPTIONS,
  title: `<p>题干${index}</p>`,
  pure_explain: '<p>解析</p>',
  ...extra,
})
const LIST = (questions, more = {}) => ({ error_code: 0, chapter_questions: questions, total_entries: 120, param_data: 'PD', ...more })
const QUERY = { method: 'chapter_questions', exam_mode: '1', chapter_menu_id: '5' }

async function openPage(list) {
  serve({
    'questions/list': list,
    'questions/answer_question': { error_code: 0 },
    'users/user_app_setting': { error_code: 0 },
    'shares/applet_detail': { error_code: 0 },
  })
  platform.setStorageSync('device_sid_0', '10001sabc')
  const page = service.open(TrainingPage)
  opened.push(page)
  page.vm.onLoad(QUERY)
  page.vm.onShow()
  await flushPromises()
  return page
}
// the page stack would unload them
const opened = []
afterEach(() => {
  while (opened.length) opened.pop().vm.onUnload()
  setNightMode(false)
  vi.restoreAllMocks()
})

const key = (k, target = document.body) => {
  const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event
}

describe('header tools and settings', () => {
  it('"设置" opens the panel; text size reaches every question text, night mode the whole document', async () => {
    const page = await openPage(LIST([question(0), question(1)]))
    page
      .findAll('.tq-tool')
      .find((b) => b.text() === '设置')
      .trigger('click')
    await flushPromises()
    expect($('.settings-popup')).not.toBeNull()
    expect($$('.settings-popup__label').map((el) => el.textContent)).toEqual(['字体大小', '夜间模式', '背题模式', '小结分析', '默认答对自动跳转下一题'])
    $('.settings-popup__font[data-size="3"]').click()
    $('.settings-popup__switch[data-field="light_model"]').click()
    await flushPromises()
    expect(page.find('.tq-page').classes()).toContain('k-font-3')
    expect(page.findAll('.q-card').every((card) => card.classes().includes('k-font-3'))).toBe(true)
    expect(isNightMode()).toBe(true)
    $('.settings-popup__switch[data-field="light_model"]').click()
    await flushPromises()
    expect(isNightMode()).toBe(false)
    expect(sentTo('users/user_app_setting').map((d) => `${d.event}=${d.value}`)).toEqual(['font=3', 'light_model=1', 'light_model=0'])
  })

  it('night mode belongs to the whole client: leaving the page keeps it, a page shown again takes a change made elsewhere', async () => {
    const page = await openPage(LIST([question(0)]))
    page.vm.openSettings()
    await flushPromises()
    $('.settings-popup__switch[data-field="light_model"]').click()
    await flushPromises()
    page.vm.onHide()
    expect(isNightMode()).toBe(true)
    expect(platform.getStorageSync('training_question_light_model')).toBe(true)
    // switched off on another question page meanwhile
    platform.setStorageSync('training_question_light_model', false)
    page.vm.onShow()
    await flushPromises()
    expect(page.vm.light_model).toBe(false)
    // switched on from the console while the page is shown: the panel opens on it
    platform.setStorageSync('training_question_light_model', true)
    page.vm.openSettings()
    await flushPromises()
    expect($('.settings-popup__switch[data-field="light_model"]').getAttribute('aria-checked')).toBe('true')
    page.vm.onUnload()
    opened.length = 0
  })

  it('reading mode switched on shows every answer; "重做本题" closes the panel and asks for a redo', async () => {
    const page = await openPage(LIST([question(0)]))
    page.vm.openSettings()
    await flushPromises()
    $('.settings-popup__switch[data-field="is_reading_mode"]').click()
    await flushPromises()
    expect(page.vm.is_reading_mode).toBe(true)
    expect(page.find('.q-card').text()).toContain('您未作答')
    $$('.settings-popup__action')
      .find((b) => b.textContent === '重做本题')
      .click()
    await flushPromises()
    expect(page.vm.settings_show).toBe(false)
    expect(toasts()).toContain('请切换答题模式，再进行重做')
  })

  it('"草稿" opens the draft pad and "关闭" closes it', async () => {
    const page = await openPage(LIST([question(0)]))
    page
      .findAll('.tq-tool')
      .find((b) => b.text() === '草稿')
      .trigger('click')
    await flushPromises()
    expect($('.drawing-dialog')).not.toBeNull()
    $$('.drawing-dialog__tool')
      .find((b) => b.textContent === '关闭')
      .click()
    await flushPromises()
    expect($('.drawing-dialog')).toBeNull()
  })
})

describe('prompts of a list response', () => {
  it('alert_type 2 opens the share prompt at 27% and reports shares/applet_detail', async () => {
    await openPage(LIST([question(32)], { answer_position: 33, alert: { alert_type: 2, two_desc: '<p>邀请好友</p>', two_bottom_desc: '3位好友已加入' } }))
    expect($('.popup-share__percent').textContent).toBe('27%')
    expect(sentTo('shares/applet_detail')).toEqual([expect.objectContaining({ share_type: 42, share_source: 3, data: '%7B%7D' })])
  })

  it('alert_type 1 opens the QR prompt, closed when the page is shown again', async () => {
    const page = await openPage(LIST([question(0)], { alert: { alert_type: 1, qr_code_url: '/uploads/images/qr.svg', two_title: '关注公众号' } }))
    expect($('.popup-qrcode__text').textContent).toBe('关注公众号')
    page.vm.onHide()
    page.vm.onShow()
    await flushPromises()
    expect($('.popup-qrcode')).toBeNull()
  })
})

describe('pictures, mnemonic, extension, media', () => {
  it('a link to a picture in the stem opens the viewer with the service origin in front of "/"', async () => {
    const page = await openPage(LIST([question(0, { title: '<p>见<a href="/uploads/images/big.png">附图</a></p>' })]))
    page.find('.q-stem a').trigger('click')
    await flushPromises()
    expect($('.image-preview__img').getAttribute('src')).toBe(`${clientConfig.root.domain.replace(/\/+$/, '')}/uploads/images/big.png`)
    expect(page.vm.last_image_tap_at).toBeGreaterThan(0)
  })

  it.each([
    ['mnemonic text in the dialog', { mnemonic_content: '<p>口诀<b>甲乙</b></p>' }, 'openMnemonic', { dialog: '口诀甲乙' }],
    ['no mnemonic', {}, 'openMnemonic', { toast: '暂无记忆口诀' }],
    ['extension content in its panel', { expand_content: '<p>延伸内容</p>', expand_title: '延伸' }, 'openExpand', { panel: '延伸' }],
    ['no extension', {}, 'openExpand', { toast: '暂无拓展内容' }],
    ['no question video', {}, 'playQuestionVideo', { toast: '暂无题目视频' }],
    ['no video analysis', {}, 'playExplainVideo', { toast: '暂无视频解析' }],
  ])('%s', async (_, fields, method, expected) => {
    const page = await openPage(LIST([question(0, fields)]))
    page.vm[method]({ detail: { question: page.vm.questions_current } })
    await flushPromises()
    if (expected.toast) expect(toasts()).toEqual([expected.toast])
    if (expected.dialog) {
      expect($('.training-modal__title').textContent).toBe('记忆口诀')
      expect($('.training-modal__content').textContent).toBe(expected.dialog)
      $('.training-modal__button').click()
      await flushPromises()
      expect($('.training-modal')).toBeNull()
    }
    if (expected.panel) expect($('.expand-popup__title').textContent).toBe(expected.panel)
  })

  it('an address opens as a new page', async () => {
    const page = await openPage(LIST([question(0, { mnemonic_url: 'app://home' })]))
    page.vm.openMnemonic({ detail: { question: page.vm.questions_current } })
    expect(service.router.switchTab.mock.calls.length + service.router.navigateTo.mock.calls.length).toBe(1)
  })
})

describe('audio player', () => {
  class FakeAudio extends EventTarget {
    constructor() {
      super()
      this.currentTime = 0
      this.duration = 64
      this.play = vi.fn(() => Promise.resolve())
      this.pause = vi.fn()
      this.load = vi.fn()
    }
    removeAttribute() {}
  }
  const made = []
  const realCreate = Document.prototype.createElement
  function fakeAudio() {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
    return vi.spyOn(document, 'createElement').mockImplementation((tag, ...rest) => {
      if (tag !== 'audio') return realCreate.call(document, tag, ...rest)
      const audio = new FakeAudio()
      made.push(audio)
      return audio
    })
  }

  it('plays one audio at a time, shows its time, and stops when the question changes', async () => {
    made.length = 0
    const spy = fakeAudio()
    const page = await openPage(
      LIST([question(0, { question_audio_url: 'http://svc.test/a1.wav' }), question(1, { question_audio_url: 'http://svc.test/a2.wav' })]),
    )
    page.find('.q-audio-toggle').trigger('click')
    // playback is asked for within the tap itself
    expect(made[0].play).toHaveBeenCalledTimes(1)
    await flushPromises()
    expect(page.find('.q-audio-time').text()).toBe('加载中...')
    made[0].dispatchEvent(new Event('canplay'))
    made[0].currentTime = 5
    vi.advanceTimersByTime(300)
    await flushPromises()
    expect(made[0].play).toHaveBeenCalled()
    expect(page.find('.q-audio-time').text()).toBe('00:05 / 01:04')
    expect(page.find('.q-audio-toggle').attributes('data-icon')).toBe('pause')
    page.vm.toggleAudioPlay({ detail: { url: 'http://svc.test/a2.wav' } })
    expect(made[0].pause).toHaveBeenCalled()
    expect(page.vm.audio_current_url).toBe('http://svc.test/a2.wav')
    page.vm.next()
    await flushPromises()
    expect(page.vm.audio_current_url).toBe('')
    made[1].dispatchEvent(new Event('error'))
    expect(toasts()).toEqual([])
    page.vm.toggleAudioPlay({ detail: { url: 'http://svc.test/a2.wav' } })
    made[2].dispatchEvent(new Event('error'))
    expect(toasts()).toEqual(['音频播放失败'])
    spy.mockRestore()
  })

  it('ends as completed at 0 and replays from the start; the slider seeks within the duration', async () => {
    made.length = 0
    const spy = fakeAudio()
    const page = await openPage(LIST([question(0, { question_audio_url: 'http://svc.test/a1.wav' })]))
    page.vm.toggleAudioPlay({ detail: { url: 'http://svc.test/a1.wav' } })
    made[0].dispatchEvent(new Event('canplay'))
    page.vm.seekAudio({ detail: { url: 'http://svc.test/a1.wav', value: 50 } })
    expect(made[0].currentTime).toBe(32)
    made[0].dispatchEvent(new Event('ended'))
    await flushPromises()
    expect(page.find('.q-audio-time').text()).toBe('00:00 / 01:04')
    expect(page.find('.q-audio-toggle').attributes('data-icon')).toBe('replay')
    page.vm.toggleAudioPlay({ detail: { url: 'http://svc.test/a1.wav' } })
    expect(made[0].currentTime).toBe(0)
    // asked in the tap, again when it could play, and for the replay
    expect(made[0].play).toHaveBeenCalledTimes(3)
    spy.mockRestore()
  })
})

describe('answering keys', () => {
  const windowOf = () =>
    LIST(
      [
        question(0),
        question(1, { style_type: 'XTEST', answer: 'AC' }),
        question(2, { style_type: 'BTEST', answer: 'A,C', test_items: [{ title: '一' }, { title: '二' }] }),
        question(3, { style_type: 'JDTEST', answer: '答', selected_items: [] }),
      ],
      { total_entries: 4 },
    )

  it('letters, digits, Enter and the arrows do what the taps do, for every type', async () => {
    const page = await openPage(windowOf())
    key('b')
    await flushPromises()
    expect(sentTo('questions/answer_question').at(-1)).toMatchObject({ answer: 'B', chapter_question_id: 3000 })
    key('ArrowRight')
    await flushPromises()
    expect(page.vm.current_index).toBe(1)
    key('1')
    key('c')
    await flushPromises()
    expect(page.vm.questions_current.select_user_answer).toBe('AC')
    key('Enter')
    await flushPromises()
    expect(sentTo('questions/answer_question').at(-1)).toMatchObject({ answer: 'AC' })
    key('ArrowRight')
    await flushPromises()
    key('a')
    key('C')
    await flushPromises()
    expect(page.vm.questions_current.btest_answers).toEqual(['A', 'C'])
    key('Enter')
    await flushPromises()
    expect(sentTo('questions/answer_question').at(-1)).toMatchObject({ answer: 'A,C' })
    key('ArrowLeft')
    await flushPromises()
    expect(page.vm.current_index).toBe(1)
  })

  it('keys do nothing while the answer box has focus; "?" shows the keys; a panel owns the keyboard', async () => {
    const page = await openPage(windowOf())
    page.vm.setCurrent(3)
    await flushPromises()
    const box = page.find('.k-pager__slide[data-index="3"] textarea').element
    box.focus()
    key('ArrowLeft', box)
    key('a', box)
    await flushPromises()
    expect(page.vm.current_index).toBe(3)
    key('?')
    await flushPromises()
    expect($$('.key-help__list dd').map((el) => el.textContent)).toEqual(['选择对应选项', '确认回答', '上一题 / 下一题', '关闭面板', '显示快捷键'])
    key('ArrowLeft')
    await flushPromises()
    expect(page.vm.current_index).toBe(3)
    key('Escape')
    await flushPromises()
    expect($('.key-help')).toBeNull()
    key('ArrowLeft')
    await flushPromises()
    expect(page.vm.current_index).toBe(2)
  })

  it('a hidden page answers no keys', async () => {
    const page = await openPage(windowOf())
    page.vm.onHide()
    key('ArrowRight')
    await flushPromises()
    expect(page.vm.current_index).toBe(0)
  })
})
