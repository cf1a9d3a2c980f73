import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { instanceOf } from '../helpers/pageInstance.js'
import { ok } from '../helpers/signinDeps.js'
import { signinCalls } from '../../../src/core/api/session.js'
import { accountPage } from '../../../src/pages/multiple_account/index.vue'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('account-choice page', () => {
  function accountDeps(answers) {
    const queue = [...answers]
    const transport = {
      postApiRequest: vi.fn(() => {
        const next = queue.shift()
        return typeof next === 'function' ? next() : ok(next)
      }),
    }
    return {
      session: { setDeviceSid: vi.fn() },
      transport,
      api: signinCalls(transport),
      navigate: vi.fn(),
      toast: vi.fn(),
      log: () => {},
    }
  }

  it('loads the list with the query (without error_url), then chooses a row', async () => {
    const deps = accountDeps([
      { error_code: 0, users: [{ uid: '3', avatar_small_url: '/a.png' }, { uid: '4' }] },
      { error_code: 0, sid: '5s-x', error_url: '' },
    ])
    const vm = instanceOf(accountPage(deps))
    vm.onLoad({ login_key: 'k', empty: '', error_url: '%2Fpages%2Fmine%2Findex ' })
    await vi.advanceTimersByTimeAsync(0)
    expect(deps.transport.postApiRequest).toHaveBeenCalledWith('users/multiple_account_login', { login_key: 'k' })
    expect(vm.users).toEqual([
      { uid: '3', avatar_small_url: '/a.png' },
      { uid: '4', avatar_small_url: '' },
    ])
    expect(vm.errorUrl).toBe('/pages/mine/index')
    await vm.chooseAccount('4')
    expect(deps.transport.postApiRequest).toHaveBeenLastCalledWith('users/multiple_account_login', { login_key: 'k', uid: '4' })
    expect(deps.session.setDeviceSid).toHaveBeenCalledWith('5s-x')
    expect(deps.navigate).toHaveBeenCalledWith('/pages/mine/index', { replace: true })
  })

  it.each([
    ['the answer error_url', { sid: 's', error_url: 'app://home/exam_menu' }, 'app://home/exam_menu'],
    ['data.error_url', { data: { error_url: '/pages/category/index' } }, '/pages/category/index'],
    ['app://home at last', {}, 'app://home'],
  ])('after choosing goes to %s', async (_, answer, target) => {
    const deps = accountDeps([{ users: [{ uid: '1' }] }, answer])
    const vm = instanceOf(accountPage(deps))
    vm.onLoad({ login_key: 'k' })
    await vi.advanceTimersByTimeAsync(0)
    await vm.chooseAccount('1')
    expect(deps.navigate).toHaveBeenCalledWith(target, { replace: true })
  })

  it.each([
    ['entries without uid', [{ users: [{ avatar_small_url: 'x' }] }], '暂无可选账号'],
    ['a refusal', [{ error_code: -100, error_reason: '账号选择已失效，请重新扫码登录' }], '账号选择已失效，请重新扫码登录'],
    ['a silent refusal', [{ error_code: 1 }], '账号列表加载失败'],
    ['a throw', [() => Promise.reject(new Error('x'))], '账号列表加载失败'],
  ])('a list with %s shows its toast', async (_, answers, toast) => {
    const deps = accountDeps(answers)
    const vm = instanceOf(accountPage(deps))
    vm.onLoad({ login_key: 'k' })
    await vi.advanceTimersByTimeAsync(0)
    expect(deps.toast).toHaveBeenCalledWith(toast)
    expect(vm.loading).toBe(false)
  })

  it('refuses a second choice while one runs, and reports a failed one', async () => {
    let release
    const deps = accountDeps([{ users: [{ uid: '1' }] }, () => new Promise((resolve) => (release = resolve))])
    const vm = instanceOf(accountPage(deps))
    vm.onLoad({ login_key: 'k' })
    await vi.advanceTimersByTimeAsync(0)
    const first = vm.chooseAccount('1')
    await vm.chooseAccount('1')
    expect(deps.transport.postApiRequest).toHaveBeenCalledTimes(2)
    expect(vm.submittingUid).toBe('1')
    release({ data: { error_code: 2 } })
    await first
    expect(deps.toast).toHaveBeenCalledWith('账号切换失败')
    expect(deps.navigate).not.toHaveBeenCalled()
    expect(vm.submittingUid).toBe('')
  })
})
