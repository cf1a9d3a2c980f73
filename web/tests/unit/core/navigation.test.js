import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clientConfig } from '../../../src/core/config/service.js'
import {
  ROUTES,
  buildUrl,
  getLoginUrl,
  goLogin,
  jsonToQuery,
  mapAppSchemeToRoute,
  navigateByUrl,
  normalizePageRouteOptions,
  parseUrl,
  rewriteWebLink,
  urlMap,
} from '../../../src/core/navigation.js'
import { showModalCb, showToast } from '../../../src/core/ui.js'
import { formatTime } from '../../../src/core/time.js'
import { updateShareId } from '../../../src/core/session.js'
import { PAGE_TABLE, TAB_BAR, pageLoaders } from '../../../src/core/pageTable.js'
import { installRouter, platform } from '../../../src/framework/index.js'
import { fakePlatform } from '../helpers/platform.js'

const DOMAIN = 'https://tiku.example.com/'

let fake
let router
let savedDomain
beforeEach(() => {
  fake = fakePlatform()
  savedDomain = clientConfig.root.domain
  clientConfig.root.domain = DOMAIN
  router = {
    navigateTo: vi.fn(async () => ({})),
    redirectTo: vi.fn(async () => ({})),
    switchTab: vi.fn(async () => ({})),
    reLaunch: vi.fn(async () => ({})),
    navigateBack: vi.fn(async () => ({})),
  }
  installRouter(router)
})
afterEach(() => {
  fake.restore()
  clientConfig.root.domain = savedDomain
  installRouter(null)
})

describe('page table', () => {
  it('holds distinct addresses with start first and the two tabs', () => {
    expect(new Set(PAGE_TABLE.map((row) => row.route)).size).toBe(PAGE_TABLE.length)
    expect(PAGE_TABLE[0]).toMatchObject({ route: '/pages/start/index', navigationStyle: 'custom' })
    expect(PAGE_TABLE.filter((row) => Number.isInteger(row.tabIndex)).map((row) => [row.route, row.tabIndex])).toEqual([
      ['/pages/home/index', 0],
      ['/pages/mine/index', 1],
    ])
    expect(TAB_BAR.items.map((item) => [item.pagePath, item.text])).toEqual([
      ['pages/home/index', '首页'],
      ['pages/mine/index', '我的'],
    ])
  })

  it('covers every page that a route, a tab or an app link names', () => {
    const routes = new Set(PAGE_TABLE.map((row) => row.route))
    for (const route of [...Object.values(ROUTES), ...Object.values(urlMap)]) expect(routes.has(route)).toBe(true)
  })

  it.each([
    ['/pages/user_orders/index', { title: '我的订单', pullDown: true }],
    ['/pages/questions_simulated/index', { noScroll: true }],
    ['/pages/home/index', { scrollBar: false, tabIndex: 0 }],
    ['/pages/examination_course/index', { title: '每日一练' }],
    ['/pages/node_result/index', {}],
  ])('%s display settings', (route, settings) => {
    expect(PAGE_TABLE.find((row) => row.route === route)).toMatchObject(settings)
  })

  it('registers only the pages whose component exists', () => {
    const load = () => Promise.resolve({})
    expect(Object.keys(pageLoaders({ '../pages/home/index.vue': load, '../pages/nowhere/index.vue': load, '../pages/mine/settings/index.vue': load }))).toEqual(
      ['/pages/home/index', '/pages/mine/settings/index'],
    )
  })
})

describe('mapAppSchemeToRoute', () => {
  it.each(Object.entries(urlMap))('%s', (link, page) => {
    expect(mapAppSchemeToRoute(link)).toBe(page)
    expect(mapAppSchemeToRoute(`${link}?a=1&b=2`)).toBe(`${page}?a=1&b=2`)
  })

  it.each([
    ['app://back', '__BACK__'],
    ['app://nowhere/at_all?x=1', ''],
    ['https://example.com', ''],
    ['app://user_questions/wrong_collect?type=1', '/pages/collect_questions/index?type=1'],
    ['app://user_questions/new_wrong_collect?type=3&c=2', '/pages/notes/index?type=3&c=2'],
    ['app://user_questions/wrong_collect', '/pages/wrong_questions/index'],
    ['app://user_questions/new_wrong_collect?type=2', '/pages/wrong_questions/index?type=2'],
    ['app://user_questions/new_wrong_list?type=1', '/pages/collect_question_list/index?type=1'],
    ['app://user_questions/new_wrong_list?type=3', '/pages/note_paper_list/index?type=3'],
    ['app://user_questions/new_wrong_list?type=x', '/pages/wrong_paper_list/index?type=x'],
    ['app://questions/list?exam_mode=3&id=9', '/pages/questions_simulated/index?exam_mode=3&id=9'],
    ['app://questions/list?exam_mode=5', '/pages/questions_explain/index?exam_mode=5'],
    ['app://questions/list?method=desktop_examination_questions', '/pages/questions_explain/index?method=desktop_examination_questions'],
    ['app://questions/list?method=simulated_examination_questions&type=2', '/pages/questions_explain/index?method=simulated_examination_questions&type=2'],
    ['app://questions/list?method=desktop_examination_questions&type=5', '/pages/training_question/index?method=desktop_examination_questions&type=5'],
    [
      'app://questions/list?method=desktop_examination_questions&chapter_question_id_list=1,2',
      '/pages/training_question/index?method=desktop_examination_questions&chapter_question_id_list=1,2',
    ],
    [
      'app://questions/list?method=desktop_examination_questions&chapter_question_id_list=',
      '/pages/questions_explain/index?method=desktop_examination_questions&chapter_question_id_list=',
    ],
    ['app://questions/list?method=chapter&exam_mode=1', '/pages/training_question/index?method=chapter&exam_mode=1'],
  ])('%s', (link, page) => {
    expect(mapAppSchemeToRoute(link)).toBe(page)
  })
})

describe('rewriteWebLink', () => {
  const wv = (url) => `/pages/webview/index?url=${encodeURIComponent(url)}`
  it.each([
    ['touch/help', 's1', wv('https://tiku.example.com/touch/help?sid=s1')],
    ['/m/agreement?x=1', 's 1', wv('https://tiku.example.com/m/agreement?x=1&sid=s%201')],
    ['/touch/help?sid=mine', 's1', wv('https://tiku.example.com/touch/help?sid=mine')],
    ['/touch/help', '', wv('https://tiku.example.com/touch/help')],
    ['https://tiku.example.comtouch/a', 's1', wv('https://tiku.example.com/touch/a?sid=s1')],
    ['http://tiku.example.com/m/x', 's1', wv('http://tiku.example.com/m/x?sid=s1')],
    ['https://tiku.example.com/TOUCH#top', 's1', wv('https://tiku.example.com/TOUCH?sid=s1#top')],
    ['https://tiku.example.com/mall/x', 's1', wv('https://tiku.example.com/mall/x')],
    ['https://other.example.org/touch/x', 's1', wv('https://other.example.org/touch/x')],
    ['url://touch/faq', 's1', wv('https://tiku.example.com/touch/faq?sid=s1')],
    ['urls://https://tiku.example.com/news', 's1', wv('https://tiku.example.com/news?sid=s1')],
    ['url://https://other.example.org/page', 's1', wv('https://other.example.org/page')],
    ['/pages/home/index?x=1', 's1', '/pages/home/index?x=1'],
    ['mall/index', 's1', 'mall/index'],
  ])('%s with sid %j', (address, sid, expected) => {
    expect(rewriteWebLink(address, { domain: DOMAIN, sid })).toBe(expected)
  })
})

describe('navigateByUrl', () => {
  it.each([[''], ['   '], [null], [42], ['app://nowhere']])('refuses %j', (link) => {
    expect(navigateByUrl(link)).toBe(false)
    expect(router.navigateTo).not.toHaveBeenCalled()
  })

  it('switches to the home tab and drops the query', () => {
    expect(navigateByUrl('app://home?tab=2')).toBe(true)
    expect(router.switchTab).toHaveBeenCalledWith({ url: '/pages/home/index' })
  })

  it('navigates, or redirects in replace mode', () => {
    navigateByUrl('app://questions/list?exam_mode=3&id=1')
    navigateByUrl('/pages/notes_list/index?p=1', { replace: true })
    expect(router.navigateTo).toHaveBeenCalledWith({ url: '/pages/questions_simulated/index?exam_mode=3&id=1' })
    expect(router.redirectTo).toHaveBeenCalledWith({ url: '/pages/notes_list/index?p=1' })
  })

  it('goes back for app://back', () => {
    expect(navigateByUrl('app://back')).toBe(true)
    expect(router.navigateBack).toHaveBeenCalled()
  })

  it('opens a service page with the stored sid in the in-app web page', () => {
    fake.store.set('device_sid_0', 's9')
    navigateByUrl('/touch/help')
    expect(router.navigateTo).toHaveBeenCalledWith({ url: `/pages/webview/index?url=${encodeURIComponent('https://tiku.example.com/touch/help?sid=s9')}` })
  })

  it('only logs a failed page change', async () => {
    platform.log = vi.fn()
    router.navigateTo.mockRejectedValueOnce({ errMsg: 'navigateTo:fail' })
    expect(navigateByUrl('/pages/notes/index')).toBe(true)
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(platform.log).toHaveBeenCalledWith('[appUtil]', 'open page failed', '/pages/notes/index', { errMsg: 'navigateTo:fail' })
  })
})

describe('login addresses', () => {
  it.each([
    ['', '/pages/login/index?url=%2Fpages%2Fhome%2Findex'],
    [' /pages/mine/index?a=1 ', '/pages/login/index?url=%2Fpages%2Fmine%2Findex%3Fa%3D1'],
    [undefined, '/pages/login/index?url=%2Fpages%2Fhome%2Findex'],
  ])('getLoginUrl(%j)', (target, url) => {
    expect(getLoginUrl(target)).toBe(url)
  })
  it('goLogin re-launches', async () => {
    await goLogin('/pages/mine/index')
    expect(router.reLaunch).toHaveBeenCalledWith({ url: '/pages/login/index?url=%2Fpages%2Fmine%2Findex' })
  })
})

describe('query helpers', () => {
  it.each([
    ['/pages/a/index?x=1&y=%E4%B8%AD&z', { path: '/pages/a/index', params: { x: '1', y: '%E4%B8%AD', z: '' } }],
    ['/pages/a/index', { path: '/pages/a/index', params: {} }],
    ['/p?u=a=b', { path: '/p', params: { u: 'a=b' } }],
  ])('parseUrl(%j)', (address, parsed) => {
    expect(parseUrl(address)).toEqual(parsed)
  })
  it('buildUrl', () => {
    expect(buildUrl('/p', { a: 1, b: 'x y' })).toBe('/p?a=1&b=x y')
    expect(buildUrl('/p', {})).toBe('/p')
  })
  it('jsonToQuery', () => {
    expect(jsonToQuery({ a: 1, b: '', c: null, d: undefined, e: { f: 2 }, g: 0 })).toBe('a=1&e={"f":2}&g=0')
    expect(jsonToQuery('a=1')).toBe('')
    expect(jsonToQuery(null)).toBe('')
  })
  it('formatTime', () => {
    expect(formatTime(new Date(2024, 0, 5, 7, 8, 9))).toBe('2024/01/05 07:08:09')
  })
})

describe('normalizePageRouteOptions', () => {
  it.each([
    ['two equal parts', { id: '12,12' }, { id: '12' }],
    ['two equal parts with blanks', { id: ' 12 , 12,' }, { id: '12' }],
    ['two different parts', { id: '12,13' }, { id: '12,13' }],
    ['JSON text', { q: '{"a":1,"b":1}' }, { q: '{"a":1,"b":1}' }],
    ['a list text', { q: ' [1,1]' }, { q: ' [1,1]' }],
    ['no comma', { q: 'abc' }, { q: 'abc' }],
    ['a list of equal values', { id: [' 7', '7 ', ''] }, { id: '7' }],
    ['a list of one', { id: ['x'] }, { id: 'x' }],
    ['a list of different values', { id: ['1', '2'] }, { id: ['1', '2'] }],
    ['absent values', { a: undefined, b: null }, { a: undefined, b: null }],
    ['numbers', { n: 5 }, { n: 5 }],
  ])('%s', (_, input, output) => {
    expect(normalizePageRouteOptions(input)).toEqual(output)
  })
})

describe('dialogs and attribution', () => {
  it('showToast defaults to no icon, 500 ms and a mask', () => {
    showToast('已保存')
    expect(platform.showToast).toHaveBeenCalledWith({ title: '已保存', icon: 'none', duration: 500, mask: true })
  })
  it('showModalCb reports confirm and cancel', async () => {
    const answers = []
    platform.showModal.mockResolvedValueOnce({ confirm: true }).mockResolvedValueOnce({ confirm: false, cancel: true })
    await showModalCb('提示', '确定删除吗？', true, '删除', '取消', '#000000', '#3CC51F', (ok) => answers.push(ok))
    await showModalCb('提示', '再来', (ok) => answers.push(ok))
    expect(answers).toEqual([true, false])
    expect(platform.showModal).toHaveBeenNthCalledWith(1, {
      title: '提示',
      content: '确定删除吗？',
      showCancel: true,
      confirmText: '删除',
      cancelText: '取消',
      cancelColor: '#000000',
      confirmColor: '#3CC51F',
    })
    expect(platform.showModal).toHaveBeenNthCalledWith(2, expect.objectContaining({ confirmText: '确定', confirmColor: 'var(--k-dialog-confirm)' }))
  })
  it('updateShareId stores non-blank fr and share_history_id', () => {
    updateShareId({ fr: 'c1', share_history_id: '  ' })
    expect(fake.store.get('fr0')).toBe('c1')
    expect(fake.store.has('share_history_id0')).toBe(false)
    updateShareId({ share_history_id: 'h2' })
    expect(fake.store.get('share_history_id0')).toBe('h2')
  })
})
