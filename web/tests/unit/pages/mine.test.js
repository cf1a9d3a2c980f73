// The learner's own pages with a faked service: the rules the browser
// scenarios do not reach (signed-out answers, failures, the cache overlay of
// a save, sign-out when the answer is unusable).
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../src/framework/index.js'
import MinePage from '../../../src/pages/mine/index.vue'
import ProfilePage from '../../../src/pages/mine/profile/index.vue'
import SettingsPage from '../../../src/pages/mine/settings/index.vue'
import { useFakeService } from '../helpers/fakeService.js'

const SIGNED_IN = '10001sabc'
const GUEST = '9guest'

const service = useFakeService({ domain: 'https://tiku.example.com/' })
const { serve, open, toasts, sentTo } = service

const signIn = (sid = SIGNED_IN) => platform.setStorageSync('device_sid_0', sid)
const cached = () => platform.getStorageSync('mine_user_info_0')
const MENUS = {
  error_code: 0,
  data: {
    menu1: [{ name: '我的订单', url: 'app://user/orders' }],
    menu2: [
      { title: '设置', path: 'app://settings/index' },
      { name: '意见反馈', url: '/touch/complaint_suggestions' },
    ],
  },
}

describe('mine page', () => {
  it.each([
    ['a signed-out answer (-200) resets the page and the cache', { error_code: -200, error_reason: '登录已过期' }, true, '暂无名称', ''],
    ['a signed-out answer (-100) resets the page and the cache', { error_code: -100, error_reason: '请先登录' }, true, '暂无名称', ''],
    ['another failure leaves the cached profile', { error_code: 3, error_reason: '繁忙' }, false, '缓存名', { nickname: '缓存名' }],
    ['success shows the service record', { error_code: 0, user_info: { real_name: '真名', uid: 5 } }, false, '真名', { real_name: '真名', uid: 5 }],
  ])('%s', async (_, detail, showLogin, nickname, cache) => {
    signIn()
    platform.setStorageSync('mine_user_info_0', { nickname: '缓存名' })
    serve({ 'home_uni/menu': MENUS, 'users/detail': detail })
    const page = open(MinePage)
    expect(page.vm.show_login).toBe(false)
    page.vm.onShow()
    await flushPromises()
    expect(page.vm.show_login).toBe(showLogin)
    expect(page.vm.profile.nickname).toBe(nickname)
    expect(cached()).toEqual(cache)
    expect(page.text()).toContain(showLogin ? '登录后可查看资料与学习记录' : '复制')
  })

  it('without any session id forgets the cached user and asks nothing of the user service', async () => {
    platform.setStorageSync('mine_user_info_0', { nickname: '旧用户' })
    serve({ 'home_uni/menu': MENUS })
    const page = open(MinePage)
    page.vm.onShow()
    await flushPromises()
    expect(cached()).toBe('')
    expect(page.vm.profile.nickname).toBe('暂无名称')
    expect(sentTo('users/detail')).toEqual([])
    expect(page.vm.menu2.map((m) => m.name)).toEqual(['设置', '意见反馈'])
  })

  it.each([
    ['a refused answer', { error_code: 1, data: { menu1: [] } }],
    ['a transport failure', new Error('down')],
  ])('empties both menus on %s', async (_, menus) => {
    signIn(GUEST)
    serve({ 'home_uni/menu': MENUS })
    const page = open(MinePage)
    page.vm.onShow()
    await flushPromises()
    expect(page.vm.menu1).toHaveLength(1)
    serve({ 'home_uni/menu': menus })
    page.vm.onShow()
    await flushPromises()
    expect([page.vm.menu1, page.vm.menu2]).toEqual([[], []])
  })

  it.each([
    ['an empty id', { nickname: 'A', student_id: '' }, '暂无学号信息', null],
    ['an id', { nickname: 'A', student_id: 'KV1' }, '学号已复制', 'KV1'],
  ])('copying %s', async (_, record, text, copied) => {
    signIn()
    serve({ 'home_uni/menu': MENUS, 'users/detail': { error_code: 0, user_info: record } })
    const page = open(MinePage)
    page.vm.onShow()
    await flushPromises()
    // an empty student_id leaves no id at all: "--"
    await page.vm.onCopyTap()
    expect(toasts()).toEqual([text])
    expect(platform.setClipboardData.mock.calls.map(([t]) => t)).toEqual(copied ? [copied] : [])
  })

  it('reports a clipboard that refuses', async () => {
    signIn()
    platform.setClipboardData.mockRejectedValue(new Error('denied'))
    serve({ 'home_uni/menu': MENUS, 'users/detail': { error_code: 0, user_info: { student_id: 'KV1' } } })
    const page = open(MinePage)
    page.vm.onShow()
    await flushPromises()
    await page.vm.onCopyTap()
    expect(toasts()).toEqual(['复制失败，请稍后重试'])
  })
})

describe('profile editor', () => {
  it('goes to sign-in once, with the editor as target, when no session id is stored', async () => {
    const page = open(ProfilePage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    expect(service.router.reLaunch.mock.calls.map(([o]) => o.url)).toEqual(['/pages/login/index?url=%2Fpages%2Fmine%2Fprofile%2Findex'])
  })

  it.each([
    ['a signed-out answer goes to sign-in', { error_code: -100 }, [], true],
    ['another failure shows its reason', { error_code: 2, error_reason: '服务维护中' }, ['服务维护中'], false],
    ['a failure without reason shows the page text', { error_code: 2 }, ['资料加载失败'], false],
    ['a transport failure shows the service reason', new Error('down'), ['request:fail'], false],
  ])('loading: %s', async (_, detail, expectedToasts, toSignIn) => {
    signIn()
    serve({ 'users/detail': detail })
    const page = open(ProfilePage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    expect(toasts()).toEqual(expectedToasts)
    expect(service.router.reLaunch.mock.calls.length).toBe(toSignIn ? 1 : 0)
    expect(page.vm.loading).toBe(false)
  })

  it('fills the form from the cache at once and an empty nickname for a nameless user', async () => {
    signIn()
    platform.setStorageSync('mine_user_info_0', { uid: 9, sex: '2', unit: '单位A' })
    serve({ 'users/detail': { error_code: 0, user_info: { uid: 9, sex: 2, unit: '单位A', school: '学校B' } } })
    const page = open(ProfilePage)
    page.vm.onLoad({})
    expect(page.vm.form).toEqual({ nickname: '', sex: 2, unit: '单位A', school: '', department: '' })
    page.vm.onShow()
    await flushPromises()
    expect(page.vm.form.school).toBe('学校B')
    expect(page.vm.profile.nickname).toBe('暂无名称')
  })

  it('trims what is typed', async () => {
    signIn()
    serve({ 'users/detail': { error_code: 0, user_info: { nickname: 'A' } } })
    const page = open(ProfilePage)
    const input = page.find('input[name="school"]')
    await input.setValue('  学校 ')
    expect(input.element.value).toBe('学校')
    expect(page.vm.form.school).toBe('学校')
  })

  it('saves: the cache takes the record and the form, an empty nickname keeps the shown one, and the page goes back 300 ms later', async () => {
    signIn()
    platform.setStorageSync('mine_user_info_0', { nickname: '旧名', vip: 1, unit: '旧单位' })
    serve({
      'users/detail': { error_code: 0, user_info: { nickname: '服务名', uid: 7, unit: '服务单位' } },
      'users/update': { error_code: 0, error_reason: '保存成功' },
    })
    const page = open(ProfilePage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    // the cache may know more than the last answer did
    platform.setStorageSync('mine_user_info_0', { vip: 1, unit: '旧单位' })
    page.vm.setData({ 'form.nickname': '', 'form.sex': 1, 'form.department': '科室C' })
    await page.vm.onSave()
    expect(sentTo('users/update')[0]).toMatchObject({ nickname: '', sex: 1, unit: '服务单位', school: '', department: '科室C' })
    expect(cached()).toEqual({ vip: 1, nickname: '服务名', uid: 7, unit: '服务单位', sex: 1, school: '', department: '科室C' })
    expect(page.vm.form.nickname).toBe('服务名')
    expect(toasts()).toEqual(['保存成功'])
    expect(platform.showToast.mock.calls[0][0].icon).toBe('success')
    vi.advanceTimersByTime(299)
    expect(service.router.navigateBack).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(service.router.navigateBack).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a refusal shows its reason and keeps the cache', { error_code: 1, error_reason: '昵称不能超过20个字' }, ['昵称不能超过20个字'], 0],
    ['a refusal without reason', { error_code: 1 }, ['保存失败'], 0],
    ['a signed-out answer goes to sign-in', { error_code: -200 }, [], 1],
  ])('saving: %s', async (_, answer, expectedToasts, relaunches) => {
    signIn()
    platform.setStorageSync('mine_user_info_0', { nickname: '旧名' })
    serve({ 'users/detail': { error_code: 0, user_info: { nickname: '旧名' } }, 'users/update': answer })
    const page = open(ProfilePage)
    page.vm.onShow()
    await flushPromises()
    page.vm.setData({ 'form.nickname': '新名' })
    await page.vm.onSave()
    expect(toasts()).toEqual(expectedToasts)
    expect(cached()).toEqual({ nickname: '旧名' })
    expect(service.router.reLaunch).toHaveBeenCalledTimes(relaunches)
    expect(page.vm.saving).toBe(false)
  })

  it('ignores a second save while one runs', async () => {
    signIn()
    let release
    serve({ 'users/detail': { error_code: 0, user_info: { nickname: 'A' } }, 'users/update': { error_code: 0 } })
    const page = open(ProfilePage)
    platform.request.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
    const first = page.vm.onSave()
    await page.vm.onSave()
    expect(page.text()).toContain('保存中...')
    release({ data: { error_code: 0 }, statusCode: 200, header: {} })
    await first
    expect(platform.request).toHaveBeenCalledTimes(1)
  })
})

describe('settings page', () => {
  const confirmModal = () => platform.showModal.mockResolvedValue({ confirm: true, cancel: false })

  it('shows the version row and, for a guest, the short prompt when the feedback row or sign-out is tapped', async () => {
    signIn(GUEST)
    platform.showModal.mockResolvedValue({ confirm: false, cancel: true })
    const page = open(SettingsPage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    expect(page.vm.rows.map((row) => row.title)).toEqual(['检查更新 (v1.2.0_3)', '用户协议', '隐私协议', '反馈入口'])
    expect(page.vm.rows[1].url).toBe(
      `/pages/webview/index?url=${encodeURIComponent('https://tiku.example.com/m/agreement/service?code=kavio&fr=market_appstore_02')}`,
    )
    page.vm.onRowTap(page.vm.rows[3])
    await page.vm.onLogoutTap()
    expect(platform.showModal.mock.calls.map(([o]) => o.content)).toEqual(['该功能需要登录后才能使用', '该功能需要登录后才能使用'])
    expect(service.router.navigateTo).not.toHaveBeenCalled()
  })

  it('asks for sign-in instead of reading the version when shown without a session id', async () => {
    platform.showModal.mockResolvedValue({ confirm: false, cancel: true })
    const page = open(SettingsPage)
    page.vm.onShow()
    await flushPromises()
    expect(platform.showModal.mock.calls[0][0]).toMatchObject({ title: '需要登录才能使用', content: '该功能需要登录后才能使用' })
  })

  it.each([
    ['an answer with a new session id stores it', { error_code: 0, sid: '9new' }, '9new'],
    ['a session id under data is stored too', { error_code: 0, data: { sid: '9data' } }, '9data'],
    ['a refusal without session id keeps the stored one', { error_code: 7, error_reason: 'x' }, SIGNED_IN],
    ['an unreadable answer keeps the stored one', 'garbled', SIGNED_IN],
    ['a transport failure keeps the stored one', new Error('down'), SIGNED_IN],
  ])('sign-out: %s, forgets the user and opens sign-in 300 ms later', async (_, answer, sid) => {
    signIn()
    platform.setStorageSync('mine_user_info_0', { nickname: 'A' })
    platform.setStorageSync('xcx_code_0', 'c')
    confirmModal()
    serve({ 'users/logout': answer })
    const page = open(SettingsPage)
    await page.vm.onLogoutTap()
    expect(platform.showModal.mock.calls[0][0]).toMatchObject({
      title: '退出登录',
      content: '确认退出当前账号吗？',
      confirmText: '退出',
      cancelText: '取消',
      confirmColor: 'var(--k-signout-confirm)',
      cancelColor: 'var(--k-signout-cancel)',
    })
    expect(platform.getStorageSync('device_sid_0')).toBe(sid)
    expect(cached()).toBe('')
    expect(platform.getStorageSync('xcx_code_0')).toBe('')
    expect(toasts()).toEqual(['已退出登录'])
    expect(service.router.reLaunch).not.toHaveBeenCalled()
    vi.advanceTimersByTime(300)
    expect(service.router.reLaunch.mock.calls.map(([o]) => o.url)).toEqual(['/pages/login/index?url=%2Fpages%2Fhome%2Findex'])
  })

  it('keeps everything when the user cancels', async () => {
    signIn()
    platform.setStorageSync('mine_user_info_0', { nickname: 'A' })
    platform.showModal.mockResolvedValue({ confirm: false, cancel: true })
    const page = open(SettingsPage)
    await page.vm.onLogoutTap()
    expect(platform.request).not.toHaveBeenCalled()
    expect(cached()).toEqual({ nickname: 'A' })
  })

  it('opens the feedback page for a signed-in user and runs the manual update check', async () => {
    signIn()
    const page = open(SettingsPage)
    page.vm.onRowTap(page.vm.rows[3])
    const url = service.router.navigateTo.mock.calls[0][0].url
    expect(url.startsWith('/pages/webview/index?url=https%3A%2F%2Ftiku.example.com%2Ftouch%2Fcomplaint_suggestions%3Fcode%3Dkavio')).toBe(true)
    expect(decodeURIComponent(url)).toContain(`&sid=${SIGNED_IN}`)
    page.vm.onRowTap(page.vm.rows[0])
    await flushPromises()
    expect(toasts()).toEqual(['当前平台无需检查原生更新'])
  })

  it.each([
    ['hidden without a filing number', {}, null],
    ['a link to the registry with one', { VITE_KAVIO_FILING_NUMBER: '京ICP备12345678号' }, '京ICP备12345678号'],
  ])('filing number: %s', async (_, env, text) => {
    for (const [k, v] of Object.entries(env)) vi.stubEnv(k, v)
    const page = open(SettingsPage)
    const link = page.find('.settings__filing')
    expect(link.exists()).toBe(text !== null)
    if (text) {
      expect(link.text()).toBe(text)
      await link.trigger('click')
      await flushPromises()
      expect(platform.openWindow).toHaveBeenCalledWith('https://beian.miit.gov.cn/')
    }
    vi.unstubAllEnvs()
  })
})
