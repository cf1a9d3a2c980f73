import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  ACTIVATION_DEFAULT_ERROR,
  NETWORK_NOT_READY_TEXT,
  STORAGE_KEYS,
  buildAgreementWebUrl,
  createSessionStore,
  decodeActivationBody,
  readSessionId,
} from '../../../src/core/sessionStore.js'
import { isSignedInSid } from '../../../src/core/session.js'
import { fakePlatform } from '../helpers/platform.js'

let fake
beforeEach(() => {
  fake = fakePlatform()
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
  fake.restore()
})

const answer = (data) => ({ data, statusCode: 200, header: {} })
const transportFailure = (errMsg, cause) => Object.assign({ errMsg }, cause ? { cause } : {})

// A session object whose service is a queue of scripted outcomes.
function storeWith(outcomes, extra = {}) {
  const send = vi.fn(async () => {
    const next = outcomes.length > 1 ? outcomes.shift() : outcomes[0]
    if (next instanceof Error || (next && 'errMsg' in next)) throw next
    return next
  })
  const log = vi.fn()
  const store = createSessionStore({ send, log, decode: async (body) => body, ...extra })
  return { store, send, log }
}

describe('storage keys', () => {
  it('end in the debug number except the practice settings', () => {
    expect(STORAGE_KEYS.deviceSid()).toBe('device_sid_0')
    expect(STORAGE_KEYS.deviceNo()).toBe('device_no_0')
    expect(STORAGE_KEYS.protocolAccepted()).toBe('protocol_accepted_0')
    expect(STORAGE_KEYS.xcxCode()).toBe('xcx_code_0')
    expect(STORAGE_KEYS.fr()).toBe('fr0')
    expect(STORAGE_KEYS.shareHistoryId()).toBe('share_history_id0')
    expect(STORAGE_KEYS.mineUserInfo()).toBe('mine_user_info_0')
    expect(STORAGE_KEYS.runtimeVersionInfo()).toBe('runtime_version_info_0')
    expect(STORAGE_KEYS.currentExaminationId()).toBe('current_examination_id_0')
    expect(STORAGE_KEYS.currentExaminationName()).toBe('current_examination_name_0')
    expect(STORAGE_KEYS.trainingNodeExplain()).toBe('training_question_node_explain')
  })
})

describe('signed-in session ids', () => {
  it.each([
    ['1234567890sabc', true],
    ['sabc', true],
    ['1234567890gabc', false],
    ['1234567890', false],
    ['g12s', false],
    ['', false],
  ])('%j → %s', (sid, signedIn) => {
    expect(isSignedInSid(sid)).toBe(signedIn)
  })
})

describe('reading the session id of an answer', () => {
  it.each([
    [{ sid: 'a', data: { sid: 'b' } }, 'a'],
    [{ sid: '', data: { sid: 'b' } }, 'b'],
    [{ device_sid: 'c', data: { device_sid: 'd' } }, 'c'],
    [{ data: { device_sid: 'd' } }, 'd'],
    [{ session_id: 'e' }, 'e'],
    [{ data: { session_id: 'f' } }, 'f'],
    [{ result: { sid: 'g' } }, 'g'],
    [{ result: { data: { sid: 'h' } } }, 'h'],
    [{ sid: null, data: 'x' }, ''],
  ])('%j → %j', (record, sid) => {
    expect(readSessionId(record)).toBe(sid)
  })
})

describe('device activation', () => {
  it('sends nothing when a session id is stored', async () => {
    fake.store.set('device_sid_0', 'g1')
    const { store, send } = storeWith([answer({ error_code: 0, sid: 'g2' })])
    await expect(store.tryActivateDevice()).resolves.toBe(true)
    expect(send).not.toHaveBeenCalled()
  })

  it('stores the session id of a successful answer and clears the last error', async () => {
    const { store } = storeWith([answer({ error_code: 0, data: { device_sid: '12g9' } })])
    await expect(store.tryActivateDevice()).resolves.toBe(true)
    expect(fake.store.get('device_sid_0')).toBe('12g9')
    expect(store.getLastActivationErrorMessage()).toBe(ACTIVATION_DEFAULT_ERROR)
  })

  it('tries a timed-out transport three times, 1200 ms and 2400 ms apart, then reports the network text', async () => {
    const { store, send } = storeWith([transportFailure('request:fail timeout')])
    const result = store.tryActivateDevice()
    await vi.advanceTimersByTimeAsync(0)
    expect(send).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1199)
    expect(send).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(send).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(2399)
    expect(send).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(send).toHaveBeenCalledTimes(3)
    await expect(result).resolves.toBe(false)
    expect(store.getLastActivationErrorMessage()).toBe(NETWORK_NOT_READY_TEXT)
  })

  it.each([
    ['a time-out', transportFailure('request:fail timeout'), 3, NETWORK_NOT_READY_TEXT],
    ['an abort', transportFailure('request:fail abort'), 3, 'request:fail abort'],
    ['a refused connection', transportFailure('request:fail Failed to fetch', new TypeError('Failed to fetch')), 3, 'request:fail Failed to fetch'],
    ['a failure without text', transportFailure(''), 1, '设备激活失败，请检查网络'],
    ['another transport failure', transportFailure('request:fail certificate'), 1, 'request:fail certificate'],
    ['a service -500 naming the network', answer({ error_code: -500, error_reason: 'Network is down' }), 3, 'Network is down'],
    ['a relay gateway error', answer({ error_code: -502, error_reason: 'proxy upstream failed' }), 1, 'proxy upstream failed'],
    ['a business error', answer({ error_code: 1, error_reason: '设备号校验失败' }), 1, '设备号校验失败'],
    ['a business error without text', answer({ error_code: 7 }), 1, '设备激活失败'],
    ['a business error naming statuscode:-1', answer({ error_code: 3, error_reason: 'request statusCode:-1' }), 1, NETWORK_NOT_READY_TEXT],
  ])('%s', async (_, outcome, attempts, message) => {
    const { store, send } = storeWith([outcome])
    const result = store.tryActivateDevice()
    await vi.advanceTimersByTimeAsync(5000)
    await expect(result).resolves.toBe(false)
    expect(send).toHaveBeenCalledTimes(attempts)
    expect(store.getLastActivationErrorMessage()).toBe(message)
  })

  it('recovers when a later attempt succeeds', async () => {
    const { store, send } = storeWith([transportFailure('request:fail timeout'), answer({ error_code: 0, sid: 'g7' })])
    const result = store.tryActivateDevice()
    await vi.advanceTimersByTimeAsync(1200)
    await expect(result).resolves.toBe(true)
    expect(send).toHaveBeenCalledTimes(2)
    expect(fake.store.get('device_sid_0')).toBe('g7')
  })

  it('goes on without a session id after an empty business error -1', async () => {
    const { store, log } = storeWith([answer({ error_code: -1, error_reason: '  ' })])
    await expect(store.tryActivateDevice()).resolves.toBe(true)
    expect(fake.store.has('device_sid_0')).toBe(false)
    expect(log).toHaveBeenCalledWith('activate device returned empty business error, continue without sid')
  })

  it('treats -1 with a reason as a failure', async () => {
    const { store } = storeWith([answer({ error_code: -1, error_reason: '设备已停用' })])
    await expect(store.tryActivateDevice()).resolves.toBe(false)
    expect(store.getLastActivationErrorMessage()).toBe('设备已停用')
  })

  it('accepts an answer without a code and without a session id', async () => {
    const { store, log } = storeWith([answer({})])
    await expect(store.tryActivateDevice()).resolves.toBe(true)
    expect(log).toHaveBeenCalledWith('activate device success without sid, continue startup flow')
  })

  it('drops the session id and activates again once per page load when told to reinstall', async () => {
    fake.store.set('device_sid_0', 'g-old')
    const reinstall = answer({ error_code: 2, error_reason: '请卸载后重新安装' })
    const { store, send } = storeWith([reinstall, answer({ error_code: 0, sid: 'g-new' })])
    await expect(store.tryActivateDevice({ forceRefresh: true })).resolves.toBe(true)
    expect(send).toHaveBeenCalledTimes(2)
    expect(fake.store.get('device_sid_0')).toBe('g-new')

    // the second time in the same load the answer is only a failure
    send.mockImplementation(async () => reinstall)
    await expect(store.tryActivateDevice({ forceRefresh: true })).resolves.toBe(false)
    expect(send).toHaveBeenCalledTimes(3)
    expect(fake.store.get('device_sid_0')).toBe('g-new')
    expect(store.getLastActivationErrorMessage()).toBe('请卸载后重新安装')
  })

  it('shares one running activation between callers and starts a new one afterwards', async () => {
    let release
    const send = vi.fn(() => new Promise((resolve) => (release = resolve)))
    const store = createSessionStore({ send, log: () => {}, decode: async (b) => b })
    const first = store.tryActivateDevice()
    const second = store.tryActivateDevice()
    await vi.advanceTimersByTimeAsync(0)
    release(answer({ error_code: 1, error_reason: '忙' }))
    await expect(Promise.all([first, second])).resolves.toEqual([false, false])
    expect(send).toHaveBeenCalledTimes(1)
    send.mockImplementation(async () => answer({ error_code: 0, sid: 'g3' }))
    await expect(store.tryActivateDevice()).resolves.toBe(true)
    expect(send).toHaveBeenCalledTimes(2)
  })

  it('reports an unexpected failure as false with its message', async () => {
    fake.restore()
    fake = fakePlatform({
      setStorageSync: () => {
        throw new Error('存储已满')
      },
    })
    const failing = createSessionStore({ send: async () => answer({ sid: 'g1' }), decode: async (b) => b, log: () => {} })
    await expect(failing.tryActivateDevice()).resolves.toBe(false)
    expect(failing.getLastActivationErrorMessage()).toBe('存储已满')
  })
})

describe('decoding the activation body', () => {
  const decode = async (text) => (text === 'CIPHER' ? { sid: 'g-des' } : text)
  it.each([
    [undefined, {}],
    [42, {}],
    ['   ', {}],
    [{ sid: 'x' }, { sid: 'x' }],
    ['CIPHER', { sid: 'g-des' }],
    ['not decodable', {}],
  ])('%j → %j', async (body, record) => {
    await expect(decodeActivationBody(body, decode)).resolves.toEqual(record)
  })
})

describe('agreements', () => {
  it('reads acceptance as true, 1 or "1"', () => {
    const store = createSessionStore({ send: async () => answer({}), log: () => {} })
    for (const [value, accepted] of [
      [true, true],
      [1, true],
      ['1', true],
      [0, false],
      ['true', false],
      ['', false],
    ]) {
      fake.store.set('protocol_accepted_0', value)
      expect(store.getProtocolAccepted()).toBe(accepted)
    }
  })

  it('stores the number 1 and activates', async () => {
    const { store, send } = storeWith([answer({ error_code: 0, sid: 'g5' })])
    await expect(store.acceptProtocolAndActivate()).resolves.toBe(true)
    expect(fake.store.get('protocol_accepted_0')).toBe(1)
    expect(send).toHaveBeenCalledTimes(1)
  })

  it('builds the agreement addresses from the service domain', () => {
    const config = { root: { domain: 'https://svc.example/' }, code: 'ka vio' }
    expect(buildAgreementWebUrl('user', config)).toBe('https://svc.example/m/agreement/service?code=ka%20vio&fr=market_appstore_02')
    expect(buildAgreementWebUrl('privacy', config)).toBe('https://svc.example/m/agreement/privacy_policies?code=ka%20vio&fr=market_appstore_02')
    expect(buildAgreementWebUrl(undefined, config)).toBe('https://svc.example/m/agreement/service?code=ka%20vio&fr=market_appstore_02')
  })
})

describe('the activation request', () => {
  it('posts the common payload form-encoded with the Country header', async () => {
    fake.restore()
    fake = fakePlatform()
    const { platform } = await import('../../../src/framework/platform/index.js')
    platform.request = vi.fn(async () => answer({ error_code: 0, sid: 'g-sent' }))
    const store = createSessionStore({ log: () => {} })
    await expect(store.tryActivateDevice()).resolves.toBe(true)
    const call = platform.request.mock.calls[0][0]
    expect(call.method).toBe('POST')
    expect(call.url).toMatch(/\/api\/devices\/active$/)
    expect(call.header['content-type']).toBe('application/x-www-form-urlencoded')
    expect(call.header.Country).toBe('4')
    const form = new URLSearchParams(call.data)
    expect(form.get('code')).toBe('kavio')
    expect(form.get('dno')).toMatch(/^[0-9a-f]{34}$/)
    expect(form.get('pf')).toBe('windows')
    expect(form.has('sid')).toBe(false)
  })
})
