import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { clientConfig } from '../../../src/core/config/service.js'
import { installRouter, platform } from '../../../src/framework/index.js'
import {
  buildFeedbackUrl,
  buildWebviewPageUrl,
  clearLocalSession,
  fetchMineMenus,
  fetchProfileDetail,
  filingSettings,
  getCachedUserInfo,
  normalizeMenuEntry,
  normalizeMenuList,
  normalizeUserProfile,
  requestLogout,
  saveCachedUserInfo,
  showLoginPrompt,
  updateUserProfile,
  versionRowTitle,
} from '../../../src/core/user.js'
import { fakePlatform } from '../helpers/platform.js'

let fake
let savedRoot
beforeEach(() => {
  fake = fakePlatform()
  savedRoot = { ...clientConfig.root }
  Object.assign(clientConfig.root, {
    domain: 'https://tiku.example.com/',
    api_path: 'http://127.0.0.1:27777/api/',
    image: 'http://127.0.0.1:27777/',
  })
})
afterEach(() => {
  fake.restore()
  Object.assign(clientConfig.root, savedRoot)
  installRouter(null)
})

const answer = (data) => async () => ({ data, statusCode: 200, header: {} })
const sentParams = () => {
  const call = platform.request.mock.calls.at(-1)[0]
  return { url: call.url, method: call.method, data: call.data }
}

describe('normalizeUserProfile', () => {
  const EMPTY = {
    nickname: '暂无名称',
    studentId: '--',
    avatarUrl: '/static/images/icon_mine.png',
    mobile: '--',
    sex: 0,
    unit: '',
    school: '',
    department: '',
  }
  it.each([
    ['an empty record', {}, EMPTY],
    ['not a record', 'user', EMPTY],
    ['only real_name', { real_name: '王小明', sex: '1' }, { ...EMPTY, nickname: '王小明', sex: 1 }],
    ['no name and no mobile', { uid: 7, sex: 'x' }, { ...EMPTY, studentId: '7', sex: 0 }],
    ['mobile stands in for the name', { mobile: '138****0001', id: 3 }, { ...EMPTY, nickname: '138****0001', mobile: '138****0001', studentId: '3' }],
    [
      'empty and absent names are skipped in order',
      { nickname: '', name: null, user_name: '小李', student_id: '', student_no: 'S-9', xuehao: 'X', avatar_url: '', avatar_60x60_url: 'http://a/60.png' },
      { ...EMPTY, nickname: '小李', studentId: 'S-9', avatarUrl: 'http://a/60.png' },
    ],
    [
      'every field present, values as text',
      {
        nickname: '考生',
        student_id: 2026,
        avatar_url: 'https://img.example.com/a.png',
        mobile: 13800000001,
        sex: 2,
        unit: '医院',
        school: '学院',
        department: '内科',
      },
      {
        nickname: '考生',
        studentId: '2026',
        avatarUrl: 'https://img.example.com/a.png',
        mobile: '13800000001',
        sex: 2,
        unit: '医院',
        school: '学院',
        department: '内科',
      },
    ],
  ])('%s', (_, record, expected) => {
    const profile = normalizeUserProfile(record)
    expect(profile).toMatchObject(expected)
    expect(profile.raw).toEqual(typeof record === 'object' ? record : {})
  })
})

describe('normalizeMenuEntry', () => {
  it.each([
    [
      'title and path stand in for name and url',
      { title: ' 设置 ', path: ' app://settings/index ' },
      { id: 'menu2_3', name: '设置', url: 'app://settings/index', icon: '', is_message: false },
    ],
    [
      'id from key, icon through the image rule',
      { key: 'k1', name: '订单', url: 'app://user/orders', icon_url: '/uploads/a.png' },
      { id: 'k1', icon: 'http://127.0.0.1:27777/uploads/a.png' },
    ],
    [
      'absolute icon through the image relay',
      { id: 5, name: 'a', url: 'b', iconUrl: 'https://cdn.example.com/i.png' },
      { id: '5', icon: 'http://127.0.0.1:27777/proxy/image?url=http%3A%2F%2Fcdn.example.com%2Fi.png' },
    ],
    ['no address: dropped', { name: '无地址' }, null],
    ['blank address: dropped', { name: '空', url: '  ', path: '' }, null],
    ['no name: dropped', { url: 'app://home' }, null],
    ['not a record: dropped', 'menu', null],
  ])('%s', (_, entry, expected) => {
    const result = normalizeMenuEntry(entry, 3, 'menu2')
    if (expected === null) expect(result).toBeNull()
    else expect(result).toMatchObject({ ...expected, raw: entry })
  })

  it.each([
    [{ is_message: true }, true],
    [{ is_message: false, message: 1 }, false],
    [{ is_message: 1 }, true],
    [{ is_message: 2 }, false],
    [{ isMessage: ' YES ' }, true],
    [{ message: 'True' }, true],
    [{ message: '1' }, true],
    [{ message: 'no' }, false],
    [{ is_message: '', isMessage: 1 }, true],
    [{ is_message: null, message: '0' }, false],
    [{}, false],
  ])('is_message of %j is %s', (flags, expected) => {
    expect(normalizeMenuEntry({ name: 'n', url: 'u', ...flags }, 0).is_message).toBe(expected)
  })

  it('numbers positions within the list, counting dropped entries, with a default prefix', () => {
    const list = normalizeMenuList([{ name: 'x' }, { name: 'a', url: 'u1' }, { title: 'b', path: 'u2' }])
    expect(list.map((entry) => entry.id)).toEqual(['mine_menu_1', 'mine_menu_2'])
    expect(normalizeMenuList('not a list')).toEqual([])
  })
})

describe('fetchMineMenus', () => {
  it.each([
    ['lists under data', { error_code: 0, data: { menu1: [{ name: 'a', url: 'u' }], menu2: [] } }, true, ['a'], []],
    ['lists at the top level', { error_code: 0, menu1: [], menu2: [{ name: '设置', url: 'app://settings/index' }] }, true, [], ['设置']],
    ['no error code but a non-empty list', { data: { menu2: [{ name: 'b', url: 'u' }] } }, true, [], ['b']],
    ['refused', { error_code: 1, error_reason: 'x' }, false, [], []],
    ['an undecodable answer', 'cipher', false, [], []],
  ])('%s', async (_, body, ok, names1, names2) => {
    platform.request.mockImplementation(answer(body))
    const result = await fetchMineMenus()
    expect(result.ok).toBe(ok)
    expect(result.menus.menu1.map((m) => m.name)).toEqual(names1)
    expect(result.menus.menu2.map((m) => m.name)).toEqual(names2)
    expect(sentParams()).toMatchObject({ method: 'GET', url: 'http://127.0.0.1:27777/api/home_uni/menu' })
  })
})

describe('fetchProfileDetail and the cache', () => {
  it.each([
    ['user_info record', { error_code: 0, user_info: { nickname: 'A', uid: 1 }, data: { nickname: 'B' } }, true, { nickname: 'A', uid: 1 }],
    ['data record', { error_code: 0, data: { nickname: 'B' } }, true, { nickname: 'B' }],
    ['the answer itself, without error_code', { nickname: 'C', uid: 2 }, true, { nickname: 'C', uid: 2 }],
    ['signed out', { error_code: -100, error_reason: '请先登录' }, false, { error_code: -100, error_reason: '请先登录' }],
  ])('%s', async (_, body, ok, userInfo) => {
    saveCachedUserInfo({ nickname: 'old' })
    platform.request.mockImplementation(answer(body))
    const result = await fetchProfileDetail()
    expect(result).toMatchObject({ ok, userInfo })
    expect(getCachedUserInfo()).toEqual(ok ? userInfo : { nickname: 'old' })
  })

  it('reads an absent or non-record cache as an empty record', () => {
    expect(getCachedUserInfo()).toEqual({})
    platform.setStorageSync('mine_user_info_0', 'text')
    expect(getCachedUserInfo()).toEqual({})
    saveCachedUserInfo(undefined)
    expect(platform.getStorageSync('mine_user_info_0')).toEqual({})
  })
})

describe('profile changes and sign-out', () => {
  it('sends the five fields with sex as a number', async () => {
    platform.setStorageSync('device_sid_0', '12s-user')
    platform.request.mockImplementation(answer({ error_code: 0 }))
    await updateUserProfile({ nickname: '新名字', sex: '2', unit: 'U', school: 'S', department: 'D', extra: 'no' })
    const { url, method, data } = sentParams()
    expect([url, method]).toEqual(['http://127.0.0.1:27777/api/users/update', 'POST'])
    expect(data).toMatchObject({ nickname: '新名字', sex: 2, unit: 'U', school: 'S', department: 'D', sid: '12s-user' })
    expect(data).not.toHaveProperty('extra')
  })

  it('gives a failed envelope on a transport failure and on an undecodable answer', async () => {
    platform.request.mockImplementation(async () => {
      throw { errMsg: 'request:fail' }
    })
    expect(await requestLogout()).toMatchObject({ ok: false, code: -500, reason: 'request:fail' })
    platform.request.mockImplementation(answer('garbled'))
    expect(await requestLogout()).toMatchObject({ ok: false, code: -500, reason: '', body: {} })
  })

  it.each([
    ['a new session id replaces the stored one', 'guest-sid', 'guest-sid'],
    ['no session id keeps the stored one', '', '12s-user'],
    ['a non-text session id keeps the stored one', 42, '12s-user'],
  ])('clearLocalSession: %s', (_, sid, expected) => {
    platform.setStorageSync('device_sid_0', '12s-user')
    platform.setStorageSync('xcx_code_0', 'code')
    saveCachedUserInfo({ nickname: 'A' })
    clearLocalSession(sid)
    expect(platform.getStorageSync('device_sid_0')).toBe(expected)
    expect(platform.getStorageSync('xcx_code_0')).toBe('')
    expect(platform.getStorageSync('mine_user_info_0')).toBe('')
  })
})

describe('addresses', () => {
  it('wraps an address for the in-app web page', () => {
    expect(buildWebviewPageUrl('https://a.example.com/m/x?y=1&z=2')).toBe('/pages/webview/index?url=https%3A%2F%2Fa.example.com%2Fm%2Fx%3Fy%3D1%26z%3D2')
  })

  it.each([
    ['with the stored session id', '12s-user', true],
    ['without a session id', '', false],
  ])('feedback address %s', (_, sid, hasSid) => {
    if (sid) platform.setStorageSync('device_sid_0', sid)
    const url = buildFeedbackUrl()
    expect(url.startsWith('/pages/webview/index?url=')).toBe(true)
    const inner = decodeURIComponent(url.slice('/pages/webview/index?url='.length))
    expect(inner.startsWith('https://tiku.example.com/touch/complaint_suggestions?code=kavio&dno=')).toBe(true)
    const params = Object.fromEntries(
      inner
        .split('?')[1]
        .split('&')
        .map((pair) => pair.split('=')),
    )
    expect(Object.keys(params)).toEqual([
      'code',
      'dno',
      'man',
      'mod',
      'an',
      'h',
      'fr',
      'pf',
      'pf_ver',
      'verc',
      'ver',
      'ts',
      'net',
      'is_tablet',
      ...(hasSid ? ['sid'] : []),
    ])
    expect(params).toMatchObject({ pf: 'windows', mod: 'PC', pf_ver: 'Windows 10 x64', ts: '1700000000', ver: '1.2.0' })
    if (hasSid) expect(params.sid).toBe(sid)
  })

  it.each([
    [{ versionName: '1.2.0', versionCode: 3 }, '检查更新 (v1.2.0_3)'],
    [{ versionName: '2.0', versionCode: 0 }, '检查更新 (v2.0)'],
    [null, '检查更新 (v1.0.0)'],
  ])('version row of %j', (version, title) => {
    expect(versionRowTitle(version)).toBe(title)
  })

  it.each([
    [{}, { number: '', url: 'https://beian.miit.gov.cn/' }],
    [
      { VITE_KAVIO_FILING_NUMBER: ' 京ICP备00000000号-1 ', VITE_KAVIO_FILING_URL: 'https://beian.example/' },
      { number: '京ICP备00000000号-1', url: 'https://beian.example/' },
    ],
  ])('filing settings from %j', (env, expected) => {
    expect(filingSettings(env)).toEqual(expected)
  })
})

describe('sign-in prompts', () => {
  it.each([
    [
      'long',
      true,
      '您的做题记录和错题本将保存在账号中，下次回来还可以继续学习。未登录状态下无法存储任何刷题数据，一定会导致您的学习进度丢失，带来不好的体验。请登录后使用。',
    ],
    ['short', false, '该功能需要登录后才能使用'],
  ])('%s prompt; confirming=%s', async (kind, confirm, content) => {
    const router = { reLaunch: async () => ({}) }
    const launched = []
    router.reLaunch = async (options) => launched.push(options.url)
    installRouter(router)
    platform.showModal.mockImplementation(async () => ({ confirm, cancel: !confirm }))
    expect(await showLoginPrompt(kind)).toBe(confirm)
    expect(platform.showModal.mock.calls[0][0]).toMatchObject({ title: '需要登录才能使用', content, confirmText: '立即登录', cancelText: '取消' })
    expect(launched).toEqual(confirm ? ['/pages/login/index?url=%2Fpages%2Fhome%2Findex'] : [])
  })
})
