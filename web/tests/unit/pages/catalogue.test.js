// Home, examination choice and question banks with a faked service: the
// branches the stand-in never answers (demands, failures, the loading guard,
// a second tap during a switch).
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../src/framework/index.js'
import HomePage from '../../../src/pages/home/index.vue'
import CategoryPage from '../../../src/pages/category/index.vue'
import ExamMenuPage from '../../../src/pages/exam_menu/index.vue'
import { useFakeService } from '../helpers/fakeService.js'

const SIGNED_IN = '10001sabc'
const service = useFakeService()
const { serve, open, toasts, sentTo } = service
beforeEach(() => serve({ 'categories/menu_v2': { error_code: 0, my_menus: [], menus: [] } }))
const opened = () => [
  ...service.router.navigateTo.mock.calls.map(([o]) => ['navigateTo', o.url]),
  ...service.router.redirectTo.mock.calls.map(([o]) => ['redirectTo', o.url]),
  ...service.router.reLaunch.mock.calls.map(([o]) => ['reLaunch', o.url]),
  ...service.router.switchTab.mock.calls.map(([o]) => ['switchTab', o.url]),
]
const NO_UPDATE = { error_code: 0, has_update: 0 }

describe('home page', () => {
  async function showHome() {
    const page = open(HomePage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    await vi.advanceTimersByTimeAsync(200)
    return page
  }

  it('with nothing mirrored asks without an id and mirrors the placeholder name', async () => {
    serve({
      'home_uni/index': { error_code: 0, current_examination_id: 0 },
      'home_uni/exam_menu': { error_code: 0, exam_menus: [] },
      'home_uni/check_update_v2': NO_UPDATE,
    })
    const page = await showHome()
    expect(sentTo('home_uni/index')[0].examination_id).toBeUndefined()
    expect(platform.getStorageSync('current_examination_id_0')).toBe('')
    expect(platform.getStorageSync('current_examination_name_0')).toBe('请选择考试')
    expect(page.text()).toContain('购买可刷题，去KavioAPP购买开通题库')
    expect(sentTo('home_uni/exam_menu')[0].show_vip_course).toBe(1)
  })

  it.each([
    ['-200 without an address restarts at the examination choice', { error_code: -200 }, [['reLaunch', '/pages/category/index']]],
    ['need_auth with another code does the same', { error_code: 3, need_auth: 1 }, [['reLaunch', '/pages/category/index']]],
    [
      'an address of the choice is followed in replace mode',
      { error_code: 7, error_url: '/pages/category/index?need_auth=1' },
      [['redirectTo', '/pages/category/index?need_auth=1']],
    ],
  ])('%s', async (_, body, expected) => {
    serve({ 'home_uni/index': body, 'home_uni/check_update_v2': NO_UPDATE })
    await showHome()
    expect(opened()).toEqual(expected)
    expect(sentTo('home_uni/exam_menu')).toEqual([])
    expect(toasts()).toEqual([])
  })

  it('another failure with nothing known shows "请先选择考试科目", then the reason, and keeps what was shown', async () => {
    platform.setStorageSync('device_sid_0', SIGNED_IN)
    serve({
      'home_uni/index': { error_code: 0, current_examination_id: 0, current_examination_name: '' },
      'home_uni/exam_menu': { error_code: 0, exam_menus: [{ id: 1, name: '卡片' }] },
      'home_uni/check_update_v2': NO_UPDATE,
    })
    const page = await showHome()
    expect(page.vm.exam_menus).toHaveLength(1)
    serve({ 'home_uni/index': { error_code: 5, error_reason: '服务繁忙', current_examination_name: '别的' } })
    page.vm.onShow()
    await flushPromises()
    expect(toasts()).toEqual(['请先选择考试科目', '服务繁忙'])
    expect(page.vm.exam_menus).toEqual([])
    expect(page.vm.examination_data.current_examination.name).toBe('请选择考试')
  })

  it('a transport failure with a known examination shows only its reason', async () => {
    platform.setStorageSync('current_examination_id_0', 4)
    serve({ 'home_uni/index': new Error('down'), 'home_uni/check_update_v2': NO_UPDATE })
    await showHome()
    expect(sentTo('home_uni/index')[0].examination_id).toBe(4)
    expect(toasts()).toEqual(['request:fail'])
  })

  it('the loading guard hides the indicator 4 s after loading, unless the page was hidden', async () => {
    serve({ 'home_uni/index': () => new Promise(() => {}), 'home_uni/check_update_v2': NO_UPDATE })
    const page = open(HomePage)
    page.vm.onLoad({})
    await vi.advanceTimersByTimeAsync(3900)
    expect(platform.hideLoading).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(200)
    expect(platform.hideLoading).toHaveBeenCalledTimes(1)
    const other = open(HomePage)
    other.vm.onLoad({})
    other.vm.onHide()
    await vi.advanceTimersByTimeAsync(5000)
    expect(platform.hideLoading).toHaveBeenCalledTimes(1)
  })

  it('checks for an update once per page life; an optional offer can be dismissed, no address gives a toast', async () => {
    serve({
      'home_uni/index': { error_code: 0 },
      'home_uni/exam_menu': { error_code: 0, exam_menus: [] },
      'home_uni/check_update_v2': { error_code: 0, data: { version_code: 99 } },
    })
    const page = await showHome()
    page.vm.onLoad({})
    await flushPromises()
    expect(sentTo('home_uni/check_update_v2')).toHaveLength(1)
    // the prompt is drawn over the whole window, outside the page
    const prompt = () => document.body.querySelector('.home-upgrade')
    expect(prompt().textContent).toContain('发现新版本，请更新后继续使用。')
    prompt().querySelector('.home-upgrade__now').click()
    await flushPromises()
    expect(toasts()).toEqual(['未获取到更新地址'])
    expect(prompt()).not.toBeNull()
    prompt().querySelector('.home-upgrade__later').click()
    await flushPromises()
    expect(prompt()).toBeNull()
  })

  it('an expired session on the update check stores the new id and goes to sign-in', async () => {
    serve({
      'home_uni/index': { error_code: 0 },
      'home_uni/exam_menu': { error_code: 0, exam_menus: [] },
      'home_uni/check_update_v2': { is_expired: 1, sid: '9guest' },
    })
    await showHome()
    expect(platform.getStorageSync('device_sid_0')).toBe('9guest')
    expect(opened()).toContainEqual(['reLaunch', '/pages/login/index?url=%2Fpages%2Fhome%2Findex'])
  })

  it('a card without sections and address opens the course detail address; a guest meets the sign-in dialog on an entry', async () => {
    serve({
      'home_uni/index': { error_code: 0, question_type_list: [{ name: '错题本', url: 'app://home/exam_menu' }] },
      'home_uni/exam_menu': { error_code: 0, exam_menus: [{ name: '课程', course_id: 9, list: [] }] },
      'home_uni/check_update_v2': NO_UPDATE,
    })
    const page = await showHome()
    await page.find('.home-bank__button').trigger('click')
    expect(opened()).toEqual([])
    platform.showModal.mockResolvedValueOnce({ confirm: true, cancel: false })
    await page.find('.home-quick__item').trigger('click')
    await flushPromises()
    expect(platform.showModal.mock.calls[0][0]).toMatchObject({ title: '需要登录才能使用', confirmText: '立即登录', cancelText: '取消' })
    expect(opened()).toEqual([['reLaunch', '/pages/login/index?url=%2Fpages%2Fhome%2Findex']])
  })
})

describe('home top bar', () => {
  it.each([
    ['a stored session id opens the examination choice', '9guest', [['navigateTo', '/pages/category/index']], 0],
    ['no session id asks to sign in', '', [], 1],
  ])('%s', async (_, sid, nav, dialogs) => {
    if (sid) platform.setStorageSync('device_sid_0', sid)
    platform.showModal.mockResolvedValue({ confirm: false, cancel: true })
    serve({
      'home_uni/index': { error_code: 0, current_examination_name: '护士' },
      'home_uni/exam_menu': { error_code: 0, exam_menus: [] },
      'home_uni/check_update_v2': NO_UPDATE,
    })
    const page = open(HomePage)
    page.vm.onShow()
    await flushPromises()
    expect(page.find('[data-test="exam-name"]').text()).toBe('护士 ▾')
    await page.find('[data-test="exam-name"]').trigger('click')
    await flushPromises()
    expect(opened()).toEqual(nav)
    expect(platform.showModal).toHaveBeenCalledTimes(dialogs)
  })
})

describe('examination choice', () => {
  it('a second tap during a switch sends nothing; the switch goes home', async () => {
    let release
    serve({
      'home/change_examination_code1_v4': () =>
        new Promise((resolve) => {
          release = resolve
        }),
    })
    const page = open(CategoryPage)
    page.vm.onLoad({ src: 'home' })
    page.vm.changeExamination(12, '护士')
    page.vm.changeExamination(12, '护士')
    await flushPromises()
    expect(sentTo('home/change_examination_code1_v4')).toHaveLength(1)
    expect(platform.showLoading).toHaveBeenCalledWith({ title: '加载中...', mask: true })
    release({ error_code: 0 })
    await flushPromises()
    expect(platform.getStorageSync('current_examination_id_0')).toBe(12)
    expect(opened()).toEqual([['switchTab', '/pages/home/index']])
    expect(platform.hideLoading).toHaveBeenCalled()
    expect(page.vm.switchingExam).toBe(false)
  })

  it('typing blanks keeps the search text; "搜索" with nothing typed asks for a subject', async () => {
    const page = open(CategoryPage)
    page.vm.onLoad({})
    await page.vm.searchMenu()
    expect(toasts()).toEqual(['请输入您的考试科目！'])
    const field = page.find('.category-search__field')
    await field.setValue('  会计 ')
    await field.setValue('   ')
    expect(page.vm.search_content).toBe('会计')
    serve({ 'examinations/index': { error_code: 0, examinations: [] } })
    await page.vm.searchMenu()
    expect(sentTo('examinations/index')[0].name).toBe('会计')
    expect(page.text()).toContain('抱歉，未收录"会计"相关科目')
    expect(page.text()).toContain('请重新输入您的考试科目')
    await page.find('.category-search__clear').trigger('click')
    expect(page.vm.search_show).toBe(false)
  })

  it('with need_auth a search result without examination_id is refused', async () => {
    serve({
      'examinations/index': {
        error_code: 0,
        examinations: [
          { id: 3, name: '无编号' },
          { id: 4, name: '有编号', examination_id: 40 },
        ],
      },
      'home/change_examination_code1_v4': { error_code: 0 },
    })
    const page = open(CategoryPage)
    page.vm.onLoad({ need_auth: '1' })
    await page.find('.category-search__field').setValue('编号')
    await page.vm.searchMenu()
    await page.findAll('.category-result')[0].trigger('click')
    expect(toasts()).toEqual(['科目信息缺失，请重新选择'])
    await page.findAll('.category-result')[1].trigger('click')
    await flushPromises()
    expect(sentTo('home/change_examination_code1_v4')[0].examination_id).toBe(40)
  })
})

describe('question banks page', () => {
  it('without a session id goes to sign-in with the page as return address', async () => {
    const page = open(ExamMenuPage)
    await page.vm.onShow()
    expect(opened()).toEqual([['reLaunch', '/pages/login/index?url=%2Fpages%2Fexam_menu%2Findex']])
  })

  it.each([
    ['a failure shows the own text and the return button', { error_code: 3 }, ['题库加载失败'], []],
    ['a choice demand follows the address', { error_code: -100, error_url: 'app://categories/menu' }, [], [['redirectTo', '/pages/category/index']]],
  ])('%s', async (_, body, toastList, nav) => {
    platform.setStorageSync('device_sid_0', SIGNED_IN)
    serve({ 'home/exam_menu_v6': body })
    const page = open(ExamMenuPage)
    await page.vm.onShow()
    await vi.advanceTimersByTimeAsync(200)
    expect(toasts()).toEqual(toastList)
    expect(opened()).toEqual(nav)
    if (toastList.length) {
      await page.find('.library-home').trigger('click')
      expect(opened()).toEqual([['switchTab', '/pages/home/index']])
    }
  })

  it('a card with an empty list is a titled card without rows', async () => {
    platform.setStorageSync('device_sid_0', SIGNED_IN)
    serve({
      'home/exam_menu_v6': {
        error_code: 0,
        exam_menus: [
          { id: 1, name: '空', list: [] },
          { id: 2, name: '按钮卡', do_num: 3, total_num: 9 },
        ],
      },
    })
    const page = open(ExamMenuPage)
    await page.vm.onShow()
    await flushPromises()
    const cards = page.findAll('.library-card')
    expect(cards[0].classes()).not.toContain('library-card--plain')
    expect(cards[0].find('.library-row').exists()).toBe(false)
    expect(cards[1].text()).toContain('已做: 3/9')
    expect(cards[1].text()).toContain('开始练习')
  })
})
