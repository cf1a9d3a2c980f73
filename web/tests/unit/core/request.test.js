import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clientConfig } from '../../../src/core/config/service.js'
import { apiClient, buildApiUrl, decodeResponseBody, handleErrorJump, toFailureResponse, withSessionParams } from '../../../src/core/request.js'
import { installRouter, platform } from '../../../src/framework/index.js'
import { fakePlatform } from '../helpers/platform.js'

// OpenSSL: printf '[1,2,3]' | openssl enc -des-ecb -K 6b34763130747374 -nosalt -base64 -A (legacy provider)
const KEY = 'k4v10tst'
const CIPHER_LIST = 'vMn6lP3DmQA='
const CIPHER_RECORD = 'MfKE9DooPKuAfvWntY+g8tQYmezYwX8Ai+VYFBgI+sxdnlraVwvl5fG2ljb48Bvw'
const PLAIN_RECORD = { error_code: 0, data: { name: '测试', n: 1 } }

let fake
let savedRoot
beforeEach(() => {
  fake = fakePlatform()
  savedRoot = { ...clientConfig.root }
  Object.assign(clientConfig.root, {
    path: 'http://127.0.0.1:27777/wxcx/',
    api_path: 'http://127.0.0.1:27777/api/',
    des_key: '',
  })
})
afterEach(() => {
  fake.restore()
  Object.assign(clientConfig.root, savedRoot)
  installRouter(null)
  vi.useRealTimers()
})

describe('buildApiUrl', () => {
  it.each([
    ['users/third_login', 'http://127.0.0.1:27777/api/users/third_login'],
    ['api/users/third_login', 'http://127.0.0.1:27777/api/users/third_login'],
    ['//users/info', 'http://127.0.0.1:27777/api/users/info'],
    ['HTTPS://other.example/x', 'HTTPS://other.example/x'],
  ])('%j', (path, url) => {
    expect(buildApiUrl(path)).toBe(url)
  })
  it('drops trailing slashes of the base', () => {
    clientConfig.root.api_path = 'http://127.0.0.1:27777/api///'
    expect(buildApiUrl('a/b')).toBe('http://127.0.0.1:27777/api/a/b')
  })
})

describe('withSessionParams', () => {
  it('fills version, session and attribution, and forces code, pf and an', () => {
    fake.store.set('device_sid_0', 's77')
    fake.store.set('fr0', 'ch1')
    fake.store.set('share_history_id0', 'h9')
    expect(withSessionParams({ code: 'mine', pf: 'ios', page: 1 })).toEqual({
      page: 1,
      code: 'kavio',
      pf: 'windows',
      an: '4.0',
      version_code: 3,
      version_name: '1.2.0',
      sid: 's77',
      fr: 'ch1',
      share_history_id: 'h9',
    })
  })
  it("keeps the caller's version, sid and attribution, and sends no empty sid", () => {
    expect(withSessionParams({ version_code: 9, version_name: '9.9', sid: 'g5', fr: 'own' })).toMatchObject({
      version_code: 9,
      version_name: '9.9',
      sid: 'g5',
      fr: 'own',
    })
    expect(withSessionParams({})).not.toHaveProperty('sid')
  })
})

describe('decodeResponseBody', () => {
  const keys = (load, current = '') => ({ loadDesKey: async () => load, currentDesKey: () => current })
  it.each([
    ['an absent body', undefined, undefined],
    ['an empty body', '', ''],
    ['a record', { error_code: 0 }, { error_code: 0 }],
    ['a number', 5, 5],
    ['blanks only', '  \n ', {}],
    ['JSON text of a record', ' {"error_code":1} ', { error_code: 1 }],
    ['JSON text of a list', '[1]', [1]],
    ['bare cipher text', CIPHER_RECORD, PLAIN_RECORD],
    ['a JSON string holding cipher text', JSON.stringify(` ${CIPHER_LIST} `), [1, 2, 3]],
    ['text that no key decodes', 'plain words', 'plain words'],
  ])('%s', async (_, body, expected) => {
    expect(await decodeResponseBody(body, { keys: keys(KEY), log: () => {} })).toEqual(expected)
  })

  it('tries the keys in order: loaded, current, configured', async () => {
    clientConfig.root.des_key = KEY
    expect(await decodeResponseBody(CIPHER_LIST, { keys: keys('wrongke1', 'wrongke2'), log: () => {} })).toEqual([1, 2, 3])
    expect(await decodeResponseBody(CIPHER_LIST, { keys: keys('', KEY), log: () => {} })).toEqual([1, 2, 3])
  })

  it('gives back the body as received when nothing decodes it', async () => {
    expect(await decodeResponseBody(` ${CIPHER_LIST}`, { keys: keys('wrongkey'), log: () => {} })).toBe(` ${CIPHER_LIST}`)
  })
})

describe('handleErrorJump', () => {
  it('stores a new sid even with an error code', () => {
    handleErrorJump({ error_code: 5, sid: 's2' })
    expect(fake.store.get('device_sid_0')).toBe('s2')
  })
  it.each([
    [{ error_code: -100, error_url: ' app://users/login ' }, 'app://users/login'],
    [{ error_code: '-99', error_url: '/pages/multiple_account/index' }, '/pages/multiple_account/index'],
    [{ error_code: -100 }, null],
    [{ error_code: -100, error_url: '  ' }, null],
    [{ error_code: -200, error_url: 'app://users/login' }, null],
  ])('%j', (data, target) => {
    vi.useFakeTimers()
    const navigate = vi.fn()
    handleErrorJump(data, { navigate })
    vi.advanceTimersByTime(99)
    expect(navigate).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    if (target === null) expect(navigate).not.toHaveBeenCalled()
    else expect(navigate).toHaveBeenCalledWith(target, { replace: true })
  })
})

describe('toFailureResponse', () => {
  it.each([
    [{ errMsg: 'request:fail timeout' }, 'request:fail timeout'],
    [{ errMsg: '' }, '网络请求失败，请稍后重试'],
    [undefined, '网络请求失败，请稍后重试'],
  ])('%j', (error, text) => {
    expect(toFailureResponse(error)).toEqual({ data: { error_code: -500, error_reason: text }, errMsg: text, raw: error })
  })
})

describe('apiClient', () => {
  it('app-API call with no stored session sends no sid, form headers and the Country header', async () => {
    await apiClient.getApiRequest('devices/info', {})
    const sent = fakeRequest().mock.calls[0][0]
    expect(sent.url).toBe('http://127.0.0.1:27777/api/devices/info')
    expect(sent.method).toBe('GET')
    expect(sent.data).not.toHaveProperty('sid')
    expect(sent.data).toMatchObject({ code: 'kavio', pf: 'windows', fr: 'market_appstore_02' })
    expect(sent.header).toEqual({ 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8', Country: '4' })
    expect(sent.timeout).toBe(60000)
  })

  it("postApiRequest takes the caller's sid, else the stored one", async () => {
    fake.store.set('device_sid_0', 's1')
    await apiClient.postApiRequest('api/a', { sid: 'g2' })
    await apiClient.postApiRequest('a', {})
    const calls = fakeRequest().mock.calls
    expect(calls[0][0].data.sid).toBe('g2')
    expect(calls[1][0].data.sid).toBe('s1')
    expect(calls[1][0].method).toBe('POST')
  })

  it('mini-program call sends the configured code and JSON headers', async () => {
    await apiClient.postRequest('questions/list', { code: 'evil', id: 3 })
    const sent = fakeRequest().mock.calls[0][0]
    expect(sent.url).toBe('http://127.0.0.1:27777/wxcx/questions/list')
    expect(sent.data).toMatchObject({ code: 'kavio', id: 3 })
    expect(sent.header).toEqual({ 'Content-Type': 'application/json', 'Cache-Control': 'max-age = 3600', Pragma: 'max-age = 3600', Country: '4' })
  })

  it('an HTTP 500 envelope reaches the caller like any answer', async () => {
    fakeRequest().mockResolvedValueOnce({ data: { error_code: 3, error_reason: '服务繁忙' }, statusCode: 500, header: {} })
    const response = await apiClient.getRequest('x', {})
    expect(response).toEqual({ data: { error_code: 3, error_reason: '服务繁忙' }, statusCode: 500, header: {} })
  })

  it('decrypts a cipher body with the configured key', async () => {
    clientConfig.root.des_key = KEY
    fakeRequest().mockResolvedValueOnce({ data: CIPHER_RECORD, statusCode: 200, header: { 'content-type': 'text/plain' } })
    const response = await apiClient.getRequest('x', {})
    expect(response.data).toEqual(PLAIN_RECORD)
    expect(response.statusCode).toBe(200)
  })

  it('a blank body becomes an empty record', async () => {
    fakeRequest().mockResolvedValueOnce({ data: '   ', statusCode: 200, header: {} })
    expect((await apiClient.getRequest('x', {})).data).toEqual({})
  })

  it('answers -100 at once and opens error_url 100 ms later in replace mode', async () => {
    vi.useFakeTimers()
    const router = { redirectTo: vi.fn(async () => ({})), navigateTo: vi.fn(async () => ({})), switchTab: vi.fn(async () => ({})) }
    installRouter(router)
    fakeRequest().mockResolvedValueOnce({ data: { error_code: -100, error_url: 'app://users/login?x=1' }, statusCode: 200, header: {} })
    const response = await apiClient.getApiRequest('x', {})
    expect(response.data.error_code).toBe(-100)
    expect(router.redirectTo).not.toHaveBeenCalled()
    vi.advanceTimersByTime(100)
    expect(router.redirectTo).toHaveBeenCalledWith({ url: '/pages/login/index?x=1' })
    expect(router.navigateTo).not.toHaveBeenCalled()
  })

  it('turns a transport failure into error_code -500', async () => {
    fakeRequest().mockRejectedValueOnce({ errMsg: 'request:fail timeout' })
    const response = await apiClient.postRequest('x', {})
    expect(response.data).toEqual({ error_code: -500, error_reason: 'request:fail timeout' })
    expect(response.errMsg).toBe('request:fail timeout')
  })
})

function fakeRequest() {
  return platform.request
}
