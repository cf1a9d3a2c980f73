import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { instanceOf } from '../helpers/pageInstance.js'
import { loginDeps, ok, resultCalls } from '../helpers/signinDeps.js'
import { TEXTS } from '../../../src/core/signin.js'
import { loginPage } from '../../../src/pages/login/index.vue'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('sign-in page', () => {
  it('shows the agreement dialog and fetches nothing until the agreement is accepted', async () => {
    const deps = loginDeps({ accepted: false })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    vm.onShow()
    expect(vm.showProtocolPopup).toBe(true)
    expect(deps.transport.postApiRequest).not.toHaveBeenCalled()

    await vm.onAgreeTap()
    expect(deps.showLoading).toHaveBeenCalledWith('初始化中')
    expect(deps.hideLoading).toHaveBeenCalled()
    expect(vm.agreed).toBe(true)
    expect(vm.showProtocolPopup).toBe(false)
    await vi.advanceTimersByTimeAsync(0)
    expect(vm.qrCodeUrl).toBe('http://svc/qr/1.svg')
    expect(deps.transport.postApiRequest).toHaveBeenCalledWith('home_uni/scan_login_qrcode', { type: 4 })
  })

  it('keeps the dialog with the tick cleared when activation fails on agreeing', async () => {
    const deps = loginDeps({ accepted: false, activate: false })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vm.onAgreeTap()
    expect(deps.toast).toHaveBeenCalledWith('网络未就绪，请确认模拟器或手机已联网后重试')
    expect(vm.showProtocolPopup).toBe(true)
    expect(vm.agreed).toBe(false)
  })

  it('declining closes the dialog with a toast; unticking makes the new-code button ask again', async () => {
    const deps = loginDeps({ accepted: false })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    vm.onDisagreeTap()
    expect(vm.showProtocolPopup).toBe(false)
    expect(deps.toast).toHaveBeenCalledWith('请先同意协议后再使用')

    const accepted = loginDeps({ accepted: true })
    const page = instanceOf(loginPage(accepted))
    page.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    page.onAgreementRowTap()
    expect(page.agreed).toBe(false)
    expect(accepted.stored.accepted).toBe(true)
    const calls = accepted.transport.postApiRequest.mock.calls.length
    await page.onNewCodeTap()
    expect(page.showProtocolPopup).toBe(true)
    expect(accepted.transport.postApiRequest.mock.calls.length).toBe(calls)
  })

  it('opens the agreements in the in-app web page', () => {
    const deps = loginDeps()
    const vm = instanceOf(loginPage(deps))
    vm.openAgreement('user')
    vm.openAgreement('privacy')
    expect(deps.openWebview.mock.calls.map(([url]) => url.replace(/^.*?\/m\//, '/m/'))).toEqual([
      '/m/agreement/service?code=kavio&fr=market_appstore_02',
      '/m/agreement/privacy_policies?code=kavio&fr=market_appstore_02',
    ])
  })

  it('polls every 2000 ms with one check at a time, stops on hide and restarts on show', async () => {
    let release
    const slow = () => new Promise((resolve) => (release = () => resolve({ data: { error_code: 0, status: 'waiting' } })))
    const deps = loginDeps({ results: [slow] })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    expect(resultCalls(deps)).toHaveLength(1) // the check made at once
    await vi.advanceTimersByTimeAsync(2000 * 3)
    expect(resultCalls(deps)).toHaveLength(1) // still running: the polls are skipped
    release()
    await vi.advanceTimersByTimeAsync(2000)
    expect(resultCalls(deps)).toHaveLength(2)
    expect(resultCalls(deps)[0][1]).toEqual({ scan_key: 'tok1', type: 4 })
    release()
    await vi.advanceTimersByTimeAsync(0)

    vm.onHide()
    await vi.advanceTimersByTimeAsync(2000 * 5)
    expect(resultCalls(deps)).toHaveLength(2)
    vm.onShow()
    await vi.advanceTimersByTimeAsync(2000)
    expect(resultCalls(deps)).toHaveLength(3)
    release()
    vm.onUnload()
    await vi.advanceTimersByTimeAsync(2000 * 5)
    expect(resultCalls(deps)).toHaveLength(3)
  })

  it.each([
    ['hidden', (vm) => vm.onHide(), true],
    ['closed', (vm) => vm.onUnload(), false],
  ])('a QR code that arrives after the page was %s starts no polling', async (_, leave, resumes) => {
    let answer
    const qr = () => new Promise((resolve) => (answer = () => resolve({ data: { error_code: 0, qr_code_url: 'http://svc/qr/2.svg', scan_key: 'tok2' } })))
    const deps = loginDeps({ qr })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    vm.onShow()
    await vi.advanceTimersByTimeAsync(0)
    leave(vm)
    answer()
    await vi.advanceTimersByTimeAsync(2000 * 5)
    expect(vm.qrCodeUrl).toBe('http://svc/qr/2.svg')
    expect(resultCalls(deps)).toHaveLength(0)
    if (resumes) {
      vm.onShow()
      await vi.advanceTimersByTimeAsync(2000)
      expect(resultCalls(deps)).toHaveLength(1)
    }
  })

  it.each([
    ['waiting', { error_code: 0, status: 'waiting' }, false, TEXTS.waiting, true],
    ['waiting, manual', { error_code: 0, status: 'waiting' }, true, TEXTS.notYet, true],
    ['scanned', { error_code: 0, status: 'scanned' }, false, '已扫码，请在手机端确认登录', true],
    ['expired', { status: 'expired' }, false, '二维码已失效，请重新获取', false],
    ['refused without reason', { error_code: 3 }, false, '等待手机端确认登录', true],
    ['refused with reason', { error_code: 3, error_reason: '二维码不存在，请重新获取' }, false, '二维码不存在，请重新获取', true],
  ])('result %s', async (_, answer, manual, status, keepsPolling) => {
    const deps = loginDeps({ results: [{ error_code: 0, status: 'waiting' }] })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    deps.transport.postApiRequest.mockImplementation(() => ok(answer))
    await vm.checkLoginResult(manual)
    expect(vm.qrLoginStatusText).toBe(status)
    const before = resultCalls(deps).length
    await vi.advanceTimersByTimeAsync(2000)
    expect(resultCalls(deps).length - before).toBe(keepsPolling ? 1 : 0)
    vm.onUnload()
  })

  it('shows a refusal as a toast only on a manual check; a throwing check keeps polling', async () => {
    const deps = loginDeps()
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    deps.transport.postApiRequest.mockImplementation(() => ok({ error_code: 3, error_reason: '稍后' }))
    await vm.checkLoginResult(false)
    expect(deps.toast).not.toHaveBeenCalled()
    await vm.onRefreshStatusTap()
    expect(deps.toast).toHaveBeenCalledWith('稍后')
    deps.transport.postApiRequest.mockImplementation(() => Promise.reject(new Error('boom')))
    await vm.onRefreshStatusTap()
    expect(deps.toast).toHaveBeenLastCalledWith('获取扫码结果失败')
    const before = resultCalls(deps).length
    await vi.advanceTimersByTimeAsync(2000)
    expect(resultCalls(deps).length).toBe(before + 1)
    vm.onUnload()
  })

  it('reads a code whose image and token are only under data.qrcode and data.scan_key, and signs in from data.sid', async () => {
    const deps = loginDeps({ qr: { data: { qrcode: 'http://svc/q.svg', scan_key: 'k9' } }, results: [{ data: { sid: '17s-user' } }] })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({ url: '%2Fpages%2Fmine%2Findex' })
    await vi.advanceTimersByTimeAsync(0)
    expect(vm.qrCodeUrl).toBe('http://svc/q.svg')
    expect(resultCalls(deps)[0][1]).toEqual({ scan_key: 'k9', type: 4 })
    expect(deps.session.setDeviceSid).toHaveBeenCalledWith('17s-user')
    expect(vm.qrLoginStatusText).toBe('登录成功，正在进入...')
    expect(deps.toast).toHaveBeenCalledWith('登录成功', 'success')
    expect(deps.checkUpdate).toHaveBeenCalledWith({ manual: false, oncePerSession: false })
    expect(deps.navigate).toHaveBeenCalledWith('/pages/mine/index', { replace: true })
    await vi.advanceTimersByTimeAsync(2000 * 3)
    expect(resultCalls(deps)).toHaveLength(1)
  })

  it.each([
    ['the answer error_url first', { url: '/pages/mine/index' }, ' app://home ', 'app://home'],
    ['then the page query url', { url: '/pages/mine/index' }, undefined, '/pages/mine/index'],
    ['then the home page', {}, '', '/pages/home/index'],
    ['an undecodable url as received', { url: '%E4%zz' }, undefined, '%E4%zz'],
    ['a page address with its own escapes unchanged', { url: '/pages/mine/index?t=%25' }, undefined, '/pages/mine/index?t=%25'],
  ])('goes on to %s', async (_, query, errorUrl, target) => {
    const deps = loginDeps({ results: [{ error_code: 0, sid: 's-ok', error_url: errorUrl }] })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad(query)
    await vi.advanceTimersByTimeAsync(0)
    expect(deps.navigate).toHaveBeenCalledWith(target, { replace: true })
  })

  it('does not go on when the update check blocks', async () => {
    const deps = loginDeps({ results: [{ error_code: 0, sid: 's-ok' }] })
    deps.checkUpdate.mockResolvedValue({ supported: true, hasUpdate: true, blocking: true })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    expect(deps.navigate).not.toHaveBeenCalled()
  })

  it.each([
    ['activation fails', { activate: false }, '初始化失败，请稍后重试', '网络未就绪，请确认模拟器或手机已联网后重试'],
    ['the service refuses', { qr: { error_code: 1, error_reason: '设备未激活，请重新打开应用' } }, '设备未激活，请重新打开应用', '设备未激活，请重新打开应用'],
    ['the service refuses silently', { qr: { error_code: 1 } }, '二维码获取失败', '二维码获取失败'],
    ['no image address', { qr: { error_code: 0, token: 't' } }, '二维码地址为空', null],
    ['no token', { qr: { qr_code_url: 'http://svc/q.svg' } }, '二维码缺少登录凭证，无法刷新登录状态', null],
    ['the call throws', { qr: () => Promise.reject(new Error('x')) }, '二维码获取失败，请重试', '二维码获取失败'],
  ])('fetching the code when %s', async (_, options, status, toast) => {
    const deps = loginDeps(options)
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(2000 * 2)
    expect(vm.qrLoginStatusText).toBe(status)
    expect(vm.qrLoading).toBe(false)
    if (toast) expect(deps.toast).toHaveBeenCalledWith(toast)
    else expect(deps.toast).not.toHaveBeenCalled()
    expect(resultCalls(deps)).toHaveLength(0)
    await vm.onRefreshStatusTap()
    if (!vm.qrLoginToken) expect(vm.qrLoginStatusText).toBe('暂无二维码登录凭证，请重新获取二维码')
  })

  it('ignores the state of a code that was replaced while its check ran', async () => {
    let release
    const deps = loginDeps({ results: [() => new Promise((resolve) => (release = () => resolve({ data: { status: 'expired' } })))] })
    const vm = instanceOf(loginPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    vm.setData({ qrLoginToken: 'tok2' })
    release()
    await vi.advanceTimersByTimeAsync(0)
    expect(vm.qrLoginStatusText).toBe(TEXTS.waiting)
    vm.onUnload()
  })
})
