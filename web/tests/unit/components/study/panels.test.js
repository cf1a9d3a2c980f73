// The study panels against a faked platform and service: the settings
// panel's stored modes, reports and events; the draft pad's strokes by mouse
// and touch; the video player's controls, speeds and seeking; the image
// viewer; the prompts and the message dialog.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { platform } from '../../../../src/framework/index.js'
import { useFakeService } from '../../helpers/fakeService.js'
import SettingsPopup from '../../../../src/components/study/SettingsPopup.vue'
import DrawingDialog from '../../../../src/components/study/DrawingDialog.vue'
import QuestionVideoPopup from '../../../../src/components/study/QuestionVideoPopup.vue'
import ImagePreviewPopup from '../../../../src/components/study/ImagePreviewPopup.vue'
import PopupShare from '../../../../src/components/study/PopupShare.vue'
import PopupQrcode from '../../../../src/components/study/PopupQrcode.vue'
import TrainingModalDialog from '../../../../src/components/study/TrainingModalDialog.vue'

const service = useFakeService()
const { serve, sentTo, toasts } = service
const $ = (selector) => document.body.querySelector(selector)
const $$ = (selector) => [...document.body.querySelectorAll(selector)]
const mounted = []
const open = (component, props) => {
  const wrapper = mount(component, { props: { show: true, ...props }, attachTo: document.body })
  mounted.push(wrapper)
  return wrapper
}
afterEach(() => {
  while (mounted.length) mounted.pop().unmount()
})

describe('settings panel', () => {
  const modes = { lightModel: false, fontModel: 1, isReadingMode: false, autoNext: true, nodeExplain: true }

  it.each([
    ['light_model', true, 'training_question_light_model', 'light_model', 1],
    ['is_reading_mode', true, 'training_question_is_reading_mode', 'reading_model', 1],
    ['auto_next', false, 'training_question_auto_next', 'auto_next', 1],
    ['node_explain', false, 'training_question_node_explain', 'node_explain', 0],
  ])('switching %s stores %s, reports %s=%s and patches the page', async (field, value, key, event, reported) => {
    serve({ 'users/user_app_setting': { error_code: 0 } })
    const panel = open(SettingsPopup, modes)
    $(`.settings-popup__switch[data-field="${field}"]`).click()
    await flushPromises()
    expect(platform.getStorageSync(key)).toBe(value)
    expect(sentTo('users/user_app_setting')).toEqual([expect.objectContaining({ event, value: reported })])
    expect(panel.emitted('patch')[0][0].detail).toEqual({ field, value })
    expect($(`.settings-popup__switch[data-field="${field}"]`).getAttribute('aria-checked')).toBe(String(value))
  })

  it('auto-next on then off reports 0 then 1; a size choice is stored and highlighted', async () => {
    serve({ 'users/user_app_setting': { error_code: 0 } })
    open(SettingsPopup, { ...modes, autoNext: false })
    $('.settings-popup__switch[data-field="auto_next"]').click()
    await flushPromises()
    $('.settings-popup__switch[data-field="auto_next"]').click()
    $('.settings-popup__font[data-size="2"]').click()
    await flushPromises()
    expect(sentTo('users/user_app_setting').map((d) => [d.event, d.value])).toEqual([
      ['auto_next', 0],
      ['auto_next', 1],
      ['font', 2],
    ])
    expect(platform.getStorageSync('training_question_font_model')).toBe(2)
    expect($('.settings-popup__font.is-on').textContent).toBe('大')
  })

  it('a failed report leaves the change standing', async () => {
    serve({ 'users/user_app_setting': new Error('offline') })
    const panel = open(SettingsPopup, modes)
    $('.settings-popup__switch[data-field="light_model"]').click()
    await flushPromises()
    expect(platform.getStorageSync('training_question_light_model')).toBe(true)
    expect(panel.emitted('patch')).toHaveLength(1)
    expect(toasts()).toEqual([])
  })

  it('the simulated-exam use shows only the size, night mode and "重做本题"', async () => {
    open(SettingsPopup, { ...modes, examStyle: 'explain', showReadingMode: false, showSwitchChapter: false, examMode: 3 })
    expect($$('.settings-popup__label').map((el) => el.textContent)).toEqual(['字体大小', '夜间模式'])
    expect($$('.settings-popup__action').map((el) => el.textContent)).toEqual(['重做本题'])
  })

  it('"切换章节", "重做本题", "×" and the mask are events for the page; opening copies the modes again', async () => {
    const panel = open(SettingsPopup, { ...modes, examMode: 1 })
    $$('.settings-popup__action')[0].click()
    $$('.settings-popup__action')[1].click()
    $('.settings-popup__close').click()
    $('.k-popup').click()
    expect(Object.keys(panel.emitted())).toEqual(expect.arrayContaining(['switch-chapter', 'reset-single', 'close']))
    expect(panel.emitted('close')).toHaveLength(2)
    await panel.setProps({ show: false })
    await panel.setProps({ show: true, fontModel: 3 })
    expect($('.settings-popup__font.is-on').textContent).toBe('超大')
  })
})

describe('draft pad', () => {
  const pointer = (type, x, y, pointerType = 'mouse') => {
    const event = new Event(type, { bubbles: true, cancelable: true })
    Object.assign(event, { clientX: x, clientY: y, pointerType, button: 0 })
    return event
  }
  const strokes = (pad) => pad.vm.history.strokes.map((s) => s.length)

  it('mouse and touch draw strokes; a tap leaves a dot; undo, redo and clear act on whole strokes', async () => {
    const pad = open(DrawingDialog)
    await nextTick()
    vi.advanceTimersByTime(20)
    const canvas = $('.drawing-dialog__canvas')
    canvas.dispatchEvent(pointer('pointerdown', 10, 10))
    canvas.dispatchEvent(pointer('pointermove', 20, 20))
    canvas.dispatchEvent(pointer('pointermove', 30, 25))
    canvas.dispatchEvent(pointer('pointerup', 30, 25))
    canvas.dispatchEvent(pointer('pointermove', 90, 90)) // not held: nothing
    canvas.dispatchEvent(pointer('pointerdown', 50, 50, 'touch'))
    canvas.dispatchEvent(pointer('pointerup', 50, 50, 'touch'))
    expect(strokes(pad)).toEqual([3, 1])
    const tool = (text) => $$('.drawing-dialog__tool').find((b) => b.textContent === text)
    tool('撤销').click()
    tool('撤销').click()
    expect(strokes(pad)).toEqual([])
    tool('恢复').click()
    expect(strokes(pad)).toEqual([3])
    tool('清空').click()
    expect(strokes(pad)).toEqual([])
    tool('关闭').click()
    expect(pad.emitted('close')).toHaveLength(1)
  })

  it('a right-button press draws nothing; the canvas has the device pixels of the window', async () => {
    const saved = globalThis.devicePixelRatio
    globalThis.devicePixelRatio = 2
    const pad = open(DrawingDialog)
    await nextTick()
    const canvas = $('.drawing-dialog__canvas')
    const right = pointer('pointerdown', 5, 5)
    right.button = 2
    canvas.dispatchEvent(right)
    expect(strokes(pad)).toEqual([])
    expect(canvas.width).toBe(Math.round(globalThis.innerWidth * 2))
    expect(canvas.style.width).toBe(`${Math.floor(globalThis.innerWidth)}px`)
    globalThis.devicePixelRatio = saved
  })
})

describe('video player', () => {
  async function openVideo() {
    const player = open(QuestionVideoPopup, { url: 'http://svc.test/media/v.webm' })
    await nextTick()
    const video = $('.video-popup__video')
    Object.defineProperty(video, 'duration', { configurable: true, value: 120 })
    video.play = vi.fn(() => {
      video.dispatchEvent(new Event('playing'))
      return Promise.resolve()
    })
    video.pause = vi.fn(() => video.dispatchEvent(new Event('pause')))
    return { player, video }
  }

  it('starts when it can play; the controls hide 3 s after playback starts and come back on a tap', async () => {
    const { player, video } = await openVideo()
    expect($('.video-popup__title').textContent).toBe('题目视频')
    video.dispatchEvent(new Event('canplay'))
    await nextTick()
    expect(video.play).toHaveBeenCalledTimes(1)
    expect(player.vm.state).toMatchObject({ playing: true, loading: false, duration: 120, speed: 1 })
    vi.advanceTimersByTime(2900)
    await nextTick()
    expect($('.video-popup__top')).not.toBeNull()
    vi.advanceTimersByTime(200)
    await nextTick()
    expect($('.video-popup__top')).toBeNull()
    video.click()
    await nextTick()
    expect($('.video-popup__top')).not.toBeNull()
  })

  it('paused, the controls stay; the centre button pauses, plays and replays from 0', async () => {
    const { player, video } = await openVideo()
    video.dispatchEvent(new Event('canplay'))
    await nextTick()
    $('.video-popup__centre').click()
    expect(video.pause).toHaveBeenCalled()
    vi.advanceTimersByTime(5000)
    await nextTick()
    expect($('.video-popup__centre').dataset.action).toBe('play')
    video.currentTime = 120
    video.dispatchEvent(new Event('ended'))
    await nextTick()
    expect($('.video-popup__centre').dataset.action).toBe('replay')
    $('.video-popup__centre').click()
    expect(video.currentTime).toBe(0)
    expect(player.vm.state.completed).toBe(false)
  })

  it('lists the six speeds, sets the chosen rate and closes the menu; the slider seeks', async () => {
    const { video } = await openVideo()
    video.dispatchEvent(new Event('canplay'))
    await nextTick()
    $('.video-popup__speed').click()
    await nextTick()
    expect($$('.video-popup__speeds button').map((b) => b.textContent)).toEqual(['0.5x', '0.75x', '1x', '1.25x', '1.5x', '2x'])
    expect($('.video-popup__speeds button.is-on').textContent).toBe('1x')
    $$('.video-popup__speeds button')[4].click()
    await nextTick()
    expect(video.playbackRate).toBe(1.5)
    expect($('.video-popup__speeds')).toBeNull()
    expect($('.video-popup__speed').textContent).toBe('1.5x')
    const slider = $('.video-popup__slider')
    slider.value = '25'
    slider.dispatchEvent(new Event('input'))
    expect(video.currentTime).toBe(30)
    await nextTick()
    expect($('.video-popup__time').textContent).toBe('00:30 / 02:00')
  })

  it('a failed load is the toast "视频加载失败"; closing stops the video', async () => {
    const { player, video } = await openVideo()
    video.dispatchEvent(new Event('error'))
    expect(toasts()).toEqual(['视频加载失败'])
    $('.video-popup__back').click()
    expect(player.emitted('close')).toHaveLength(1)
  })
})

describe('image viewer', () => {
  it('drops empty addresses, shows dots and a counter for several, and closes on a tap', async () => {
    const viewer = open(ImagePreviewPopup, { urls: ['a.png', '', ' ', 'b.png'], current: 1 })
    expect($$('.image-preview__img').map((img) => img.getAttribute('src'))).toEqual(['a.png', 'b.png'])
    expect($('.image-preview__count').textContent).toBe('2/2')
    expect($$('.image-preview__dot')).toHaveLength(2)
    $('.image-preview__img').click()
    expect(viewer.emitted('close')).toHaveLength(1)
  })
  it('one picture: no dots or counter; no picture: not opened', async () => {
    const one = open(ImagePreviewPopup, { urls: ['a.png'] })
    expect($('.image-preview__count')).toBeNull()
    one.unmount()
    mounted.pop()
    open(ImagePreviewPopup, { urls: ['', null] })
    expect($('.image-preview')).toBeNull()
  })
})

describe('prompts and the message dialog', () => {
  it('the share prompt shows the progress, "去分享" shares and "稍后分享" closes', () => {
    const prompt = open(PopupShare, { progress: 27, content: '<p>分享给好友</p>', tip: '已有3位好友分享' })
    expect($('.popup-share__heading').textContent).toBe('轻松刷过考试')
    expect($('.popup-share__percent').textContent).toBe('27%')
    expect($('.popup-share__fill').style.width).toBe('27%')
    expect($('.popup-share__tip').textContent).toContain('已有3位好友分享')
    $('.popup-share__go').click()
    $('.popup-share__later').click()
    expect(prompt.emitted('share')).toHaveLength(1)
    expect(prompt.emitted('close')).toHaveLength(1)
  })
  it('the QR prompt shows its caption and closes on the mask', () => {
    const prompt = open(PopupQrcode, { image: '/uploads/images/qr.svg', content: '扫码关注' })
    expect($('.popup-qrcode__caption').textContent).toBe('长按识别二维码 添加关注')
    $('.k-popup').click()
    expect(prompt.emitted('close')).toHaveLength(1)
  })
  it.each([
    ['alert', ['知道了']],
    ['confirm', ['取消', '知道了']],
  ])('the %s dialog has the buttons %j', (mode, buttons) => {
    open(TrainingModalDialog, { mode, title: '题型说明', content: '单选题只有一个正确答案', confirmText: '知道了' })
    expect($('.training-modal__title').textContent).toBe('题型说明')
    expect($$('.training-modal__button').map((b) => b.textContent)).toEqual(buttons)
  })
  it('prompt mode confirms with the trimmed text, limited to its length', async () => {
    const dialog = open(TrainingModalDialog, { mode: 'prompt', maxlength: 10 })
    const field = $('.training-modal__field')
    expect(field.getAttribute('maxlength')).toBe('10')
    field.value = '  写点什么  '
    field.dispatchEvent(new Event('input'))
    $('.training-modal__button--confirm').click()
    expect(dialog.emitted('confirm')[0][0].detail).toEqual({ value: '写点什么' })
  })
})
