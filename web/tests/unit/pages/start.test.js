import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { startPage } from '../../../src/pages/start/index.vue'
import { createUpdateChecker } from '../../../src/core/update.js'
import { instanceOf } from '../helpers/pageInstance.js'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

function startDeps({ sid = '', activate = true, blocking = false } = {}) {
  return {
    session: {
      tryActivateDevice: vi.fn(async () => activate),
      getLastActivationErrorMessage: () => '设备激活失败',
      isLogin: () => /^\d*s/.test(sid),
    },
    checkUpdate: vi.fn(async () => ({ supported: false, hasUpdate: false, blocking })),
    resetUpdate: vi.fn(),
    updateShareId: vi.fn(),
    goHomeTab: vi.fn(),
    goLogin: vi.fn(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (t) => clearTimeout(t),
    log: vi.fn(),
  }
}

describe('start page routing', () => {
  it.each([
    ['a signed-in session', { sid: '1700000000sabc' }, 'home'],
    ['a guest session', { sid: '1700000000gabc' }, 'login'],
    ['no session and no service', { sid: '', activate: false }, 'login'],
  ])('%s goes to %s', async (_, options, where) => {
    const deps = startDeps(options)
    const vm = instanceOf(startPage(deps))
    vm.onLoad({ fr: 'web_ad', share_history_id: '99' })
    vm.onShow()
    await vi.advanceTimersByTimeAsync(0)
    expect(deps.updateShareId).toHaveBeenCalledWith({ fr: 'web_ad', share_history_id: '99' })
    expect(deps.session.tryActivateDevice).toHaveBeenCalledTimes(1)
    expect(deps.checkUpdate).toHaveBeenCalledWith({ manual: false, oncePerSession: true })
    expect(deps.goHomeTab).toHaveBeenCalledTimes(where === 'home' ? 1 : 0)
    expect(deps.goLogin).toHaveBeenCalledTimes(where === 'login' ? 1 : 0)
    if (deps.goLogin.mock.calls.length) expect(deps.goLogin.mock.calls[0]).toEqual([])
    if (options.activate === false) expect(deps.log).toHaveBeenCalledWith('activate device precheck failed:', '设备激活失败')
  })

  it('goes on when attribution fails, and a page unloaded before the timer fires goes nowhere', async () => {
    const deps = startDeps()
    deps.updateShareId.mockImplementation(() => {
      throw new Error('storage')
    })
    deps.setTimeout = (fn) => setTimeout(fn, 50)
    const vm = instanceOf(startPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(10)
    vm.onUnload()
    await vi.advanceTimersByTimeAsync(100)
    expect(deps.goLogin).not.toHaveBeenCalled()
    expect(deps.log).toHaveBeenCalledWith('updateShareId failed', expect.any(Error))
  })

  it('stops on a blocking update and starts again from "立即更新"', async () => {
    const deps = startDeps({ sid: 's1', blocking: true })
    const vm = instanceOf(startPage(deps))
    vm.onLoad({})
    await vi.advanceTimersByTimeAsync(0)
    expect(vm.blocked).toBe(true)
    expect(vm.booting).toBe(false)
    expect(deps.goHomeTab).not.toHaveBeenCalled()
    deps.checkUpdate.mockResolvedValue({ blocking: false })
    vm.onUpdateTap()
    await vi.advanceTimersByTimeAsync(0)
    expect(deps.resetUpdate).toHaveBeenCalled()
    expect(vm.blocked).toBe(false)
    expect(deps.goHomeTab).toHaveBeenCalledTimes(1)
  })
})

describe('checkAppUpdate', () => {
  it('answers at once on the desktop, skips a second start-up check, and runs again after a reset', async () => {
    const toast = vi.fn()
    const { checkAppUpdate, resetUpdateCheck } = createUpdateChecker({ toast, log: () => {} })
    await expect(checkAppUpdate()).resolves.toEqual({ supported: false, hasUpdate: false, blocking: false })
    await expect(checkAppUpdate()).resolves.toEqual({ supported: false, hasUpdate: false, blocking: false, skipped: true })
    await expect(checkAppUpdate({ oncePerSession: false })).resolves.toEqual({ supported: false, hasUpdate: false, blocking: false })
    resetUpdateCheck()
    await expect(checkAppUpdate()).resolves.not.toHaveProperty('skipped')
    expect(toast).not.toHaveBeenCalled()
  })

  it('shows the desktop text on a manual check, also after a start-up check', async () => {
    const toast = vi.fn()
    const { checkAppUpdate } = createUpdateChecker({ toast, log: () => {} })
    await checkAppUpdate()
    await expect(checkAppUpdate({ manual: true })).resolves.toMatchObject({ blocking: false, supported: false })
    expect(toast).toHaveBeenCalledWith('当前平台无需检查原生更新')
  })

  it('shares a running check and never fails', async () => {
    let release
    const runNativeCheck = vi.fn(() => new Promise((resolve, reject) => (release = reject)))
    const toast = vi.fn()
    const log = vi.fn()
    const { checkAppUpdate } = createUpdateChecker({ hasNativeRuntime: () => true, runNativeCheck, toast, log })
    const first = checkAppUpdate({ oncePerSession: false })
    const second = checkAppUpdate({ oncePerSession: false })
    release(new Error('下载失败'))
    await expect(Promise.all([first, second])).resolves.toEqual([
      { supported: true, hasUpdate: false, blocking: false, error: '下载失败' },
      { supported: true, hasUpdate: false, blocking: false, error: '下载失败' },
    ])
    expect(runNativeCheck).toHaveBeenCalledTimes(1)
    expect(log).toHaveBeenCalledWith('checkAppUpdate failed', expect.any(Error))
    runNativeCheck.mockRejectedValueOnce({})
    await checkAppUpdate({ manual: true })
    expect(toast).toHaveBeenCalledWith('检查更新失败')
  })
})
