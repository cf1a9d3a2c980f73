import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import AppShell from '../../../src/framework/components/AppShell.vue'
import { createMemoryHistory, createRouter, definePage, installRouter, setNavigationBarTitle, stopPullDownRefresh } from '../../../src/framework/index.js'

const log = []
const EVENTS = ['onLoad', 'onShow', 'onReady', 'onHide', 'onUnload', 'onPullDownRefresh', 'onReachBottom', 'onResize', 'onTabItemTap']

// A page that records its events as "name:event" (onLoad with its query).
function recordingPage(name) {
  const record = { data: { name } }
  for (const event of EVENTS) {
    record[event] = function handler(arg) {
      log.push(event === 'onLoad' ? `${name}:onLoad:${JSON.stringify(arg)}` : `${name}:${event}`)
    }
  }
  return { ...definePage(record), render: () => h('div', { class: 'content' }, `page ${name}`) }
}

const TABLE = [
  { route: '/pages/start/index', navigationStyle: 'custom' },
  { route: '/pages/home/index', navigationStyle: 'custom', tabIndex: 0, scrollBar: false },
  { route: '/pages/mine/index', title: '我的', navBg: '#ffffff', navColor: '#000000', tabIndex: 1 },
  { route: '/pages/a/index', title: 'A', navBg: '#ffffff', navColor: '#000000', pullDown: true },
  { route: '/pages/b/index', title: 'B' },
  { route: '/pages/unbuilt/index', title: 'not built' },
]
const NAMES = { '/pages/start/index': 'start', '/pages/home/index': 'home', '/pages/mine/index': 'mine', '/pages/a/index': 'a', '/pages/b/index': 'b' }
const TAB_BAR = {
  style: { color: '#000000', selectedColor: '#3D79F4', backgroundColor: '#ffffff', borderColor: '#000000' },
  items: [
    { pagePath: 'pages/home/index', text: '首页', iconPath: '/i/h.png', selectedIconPath: '/i/h1.png' },
    { pagePath: 'pages/mine/index', text: '我的', iconPath: '/i/m.png', selectedIconPath: '/i/m1.png' },
  ],
}

function setup({ initial = '', table = TABLE, loaders } = {}) {
  const history = createMemoryHistory(initial)
  const pageLoaders =
    loaders ?? Object.fromEntries(Object.entries(NAMES).map(([route, name]) => [route, () => Promise.resolve({ default: recordingPage(name) })]))
  const router = createRouter({ pages: table, loaders: pageLoaders, history, onError: () => {} })
  installRouter(router)
  const wrapper = mount(AppShell, { props: { router, tabBar: TAB_BAR }, attachTo: document.body })
  return { router, history, wrapper }
}

const visible = (wrapper) =>
  wrapper
    .findAll('.k-page')
    .filter((page) => page.isVisible())
    .map((page) => page.attributes('data-route'))
const alive = (wrapper) => wrapper.findAll('.k-page').map((page) => page.attributes('data-route'))

let app
beforeEach(() => {
  log.length = 0
})
afterEach(() => {
  app?.wrapper.unmount()
  installRouter(null)
  vi.useRealTimers()
})

describe('page stack', () => {
  it('opens the first page for an empty address and the named page otherwise', async () => {
    app = setup()
    app.router.start()
    await flushPromises()
    expect(visible(app.wrapper)).toEqual(['/pages/start/index'])
    expect(log).toEqual(['start:onLoad:{}', 'start:onShow', 'start:onReady'])
    app.wrapper.unmount()
    log.length = 0
    app = setup({ initial: '/pages/a/index?x=%E4%B8%AD&y=2' })
    app.router.start()
    await flushPromises()
    expect(log[0]).toBe('a:onLoad:{"x":"中","y":"2"}')
    expect(app.history.current()).toBe('/pages/a/index?x=%E4%B8%AD&y=2')
  })

  it('navigateTo keeps the page below alive and hidden; navigateBack closes the top', async () => {
    app = setup()
    app.router.start()
    await flushPromises()
    log.length = 0
    await app.router.navigateTo({ url: '/pages/a/index?id=1' })
    await flushPromises()
    expect(log).toEqual(['start:onHide', 'a:onLoad:{"id":"1"}', 'a:onShow', 'a:onReady'])
    expect(alive(app.wrapper)).toEqual(['/pages/start/index', '/pages/a/index'])
    expect(visible(app.wrapper)).toEqual(['/pages/a/index'])
    expect(app.history.entries).toEqual(['/pages/start/index', '/pages/a/index?id=1'])
    log.length = 0
    await app.router.navigateBack()
    await flushPromises()
    expect(log).toEqual(['a:onUnload', 'start:onShow'])
    expect(alive(app.wrapper)).toEqual(['/pages/start/index'])
    expect(app.history.current()).toBe('/pages/start/index')
    await expect(app.router.navigateBack()).rejects.toMatchObject({ errMsg: expect.stringContaining('navigateBack:fail') })
  })

  it('redirectTo replaces the top page', async () => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await flushPromises()
    await app.router.navigateTo({ url: '/pages/b/index' })
    await flushPromises()
    log.length = 0
    await app.router.redirectTo({ url: '/pages/a/index?n=2' })
    await flushPromises()
    expect(log).toEqual(['b:onUnload', 'a:onLoad:{"n":"2"}', 'a:onShow', 'a:onReady'])
    expect(app.router.getCurrentPages().map((p) => p.fullPath)).toEqual(['/pages/a/index', '/pages/a/index?n=2'])
    expect(app.history.entries).toEqual(['/pages/a/index', '/pages/a/index?n=2'])
  })

  it('a row with scrollBar false scrolls without a visible bar; others keep theirs', async () => {
    app = setup({ initial: '/pages/home/index' })
    app.router.start()
    await flushPromises()
    await app.router.redirectTo({ url: '/pages/a/index' })
    await flushPromises()
    const bare = app.wrapper
      .findAll('.k-page')
      .map((page) => [page.attributes('data-route'), page.find('.k-page__body').classes().includes('k-page__body--bare')])
    expect(bare).toEqual([
      ['/pages/home/index', true],
      ['/pages/a/index', false],
    ])
  })

  it('redirectTo from a tab page hides the tab, which comes back unchanged on switchTab', async () => {
    app = setup({ initial: '/pages/home/index' })
    app.router.start()
    await flushPromises()
    log.length = 0
    await app.router.redirectTo({ url: '/pages/a/index' })
    await flushPromises()
    expect(log).toEqual(['home:onHide', 'a:onLoad:{}', 'a:onShow', 'a:onReady'])
    expect(alive(app.wrapper)).toEqual(['/pages/home/index', '/pages/a/index'])
    expect(visible(app.wrapper)).toEqual(['/pages/a/index'])
    log.length = 0
    await app.router.switchTab({ url: '/pages/home/index' })
    await flushPromises()
    expect(log).toEqual(['a:onUnload', 'home:onShow'])
    expect(visible(app.wrapper)).toEqual(['/pages/home/index'])
  })

  it('switchTab closes every other page, keeps opened tabs alive and shows the tab bar', async () => {
    app = setup({ initial: '/pages/home/index' })
    app.router.start()
    await flushPromises()
    await app.router.navigateTo({ url: '/pages/a/index' })
    await app.router.navigateTo({ url: '/pages/b/index' })
    await flushPromises()
    expect(app.wrapper.find('.k-app__tabbar').exists()).toBe(false)
    log.length = 0
    await app.router.switchTab({ url: '/pages/mine/index?ignored=1' })
    await flushPromises()
    expect(log).toEqual(['b:onUnload', 'a:onUnload', 'mine:onLoad:{}', 'mine:onShow', 'mine:onReady'])
    expect(alive(app.wrapper)).toEqual(['/pages/home/index', '/pages/mine/index'])
    expect(app.history.entries).toEqual(['/pages/mine/index'])
    log.length = 0
    await app.wrapper.findAll('.k-tabbar__item')[0].trigger('click')
    await flushPromises()
    expect(log).toEqual(['home:onTabItemTap', 'mine:onHide', 'home:onShow'])
    expect(visible(app.wrapper)).toEqual(['/pages/home/index'])
    expect(app.wrapper.find('.k-tabbar__item--on').text()).toBe('首页')
    await expect(app.router.navigateTo({ url: '/pages/mine/index' })).rejects.toHaveProperty('errMsg')
    await expect(app.router.switchTab({ url: '/pages/a/index' })).rejects.toHaveProperty('errMsg')
  })

  it('reLaunch closes every page, tabs included', async () => {
    app = setup({ initial: '/pages/home/index' })
    app.router.start()
    await app.router.switchTab({ url: '/pages/mine/index' })
    await app.router.navigateTo({ url: '/pages/a/index' })
    await flushPromises()
    log.length = 0
    await app.router.reLaunch({ url: '/pages/b/index?r=1' })
    await flushPromises()
    expect(log).toEqual(['a:onUnload', 'mine:onUnload', 'home:onUnload', 'b:onLoad:{"r":"1"}', 'b:onShow', 'b:onReady'])
    expect(alive(app.wrapper)).toEqual(['/pages/b/index'])
    expect(app.history.entries).toEqual(['/pages/b/index?r=1'])
  })

  it("the window's back behaves as navigateBack", async () => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await app.router.navigateTo({ url: '/pages/b/index' })
    await flushPromises()
    log.length = 0
    app.history.userBack()
    await flushPromises()
    expect(log).toEqual(['b:onUnload', 'a:onShow'])
    expect(visible(app.wrapper)).toEqual(['/pages/a/index'])
  })

  it("the navigation bar's back arrow goes back and shows the title the page sets", async () => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await app.router.navigateTo({ url: '/pages/b/index' })
    await flushPromises()
    const bar = () =>
      app.wrapper
        .findAll('.k-page')
        .find((p) => p.isVisible())
        .find('.k-navbar')
    expect(bar().find('.k-navbar__title').text()).toBe('B')
    expect(bar().attributes('style')).toContain('background: var(--k-nav-default-bg)')
    await setNavigationBarTitle({ title: '第二页' })
    await flushPromises()
    expect(bar().find('.k-navbar__title').text()).toBe('第二页')
    await bar().find('.k-navbar__back').trigger('click')
    await flushPromises()
    expect(visible(app.wrapper)).toEqual(['/pages/a/index'])
    expect(bar().find('.k-navbar__back').exists()).toBe(false)
  })
})

describe('unknown addresses', () => {
  it.each([
    ['an address outside the table', '/pages/nowhere/index'],
    ['an address whose page is not built', '/pages/unbuilt/index'],
  ])('%s redirects to the start page', async (_, address) => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await flushPromises()
    await app.router.navigateTo({ url: address })
    await flushPromises()
    expect(app.router.getCurrentPages().map((p) => p.route)).toEqual(['pages/start/index'])
    expect(app.history.current()).toBe('/pages/start/index')
  })

  it('an empty table gives a plain screen, not a crash', async () => {
    app = setup({ table: [], loaders: {} })
    app.router.start()
    await flushPromises()
    expect(app.router.state.blank).toBe(true)
    expect(app.wrapper.find('.k-app__blank').exists()).toBe(true)
    await expect(app.router.navigateTo({ url: '/pages/a/index' })).rejects.toHaveProperty('errMsg')
  })
})

describe('slow pages', () => {
  it('show the loading view after 200 ms and the error view after 60000 ms', async () => {
    vi.useFakeTimers()
    let release
    const loaders = { '/pages/start/index': () => new Promise((resolve) => (release = resolve)) }
    app = setup({ table: TABLE.slice(0, 1), loaders })
    app.router.start()
    await vi.advanceTimersByTimeAsync(199)
    expect(app.wrapper.text()).not.toContain('加载中')
    await vi.advanceTimersByTimeAsync(1)
    expect(app.wrapper.text()).toContain('加载中...')
    await vi.advanceTimersByTimeAsync(60000 - 200)
    expect(app.wrapper.text()).toContain('页面加载失败')
    release({ default: recordingPage('late') })
    await vi.advanceTimersByTimeAsync(0)
    expect(app.wrapper.text()).toContain('page late')
  })

  it('a failed load shows the error view with a retry', async () => {
    const loader = vi
      .fn()
      .mockRejectedValueOnce(new Error('chunk'))
      .mockResolvedValueOnce({ default: recordingPage('again') })
    app = setup({ table: TABLE.slice(0, 1), loaders: { '/pages/start/index': loader } })
    app.router.start()
    await flushPromises()
    expect(app.wrapper.text()).toContain('页面加载失败')
    await app.wrapper.find('.k-page__state button').trigger('click')
    await flushPromises()
    expect(app.wrapper.text()).toContain('page again')
  })
})

describe('page events from the window and the scroll area', () => {
  it('resize reaches every living page', async () => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await app.router.navigateTo({ url: '/pages/b/index' })
    await flushPromises()
    log.length = 0
    window.dispatchEvent(new Event('resize'))
    expect(log).toEqual(['a:onResize', 'b:onResize'])
  })

  it('reaching the bottom fires once until the page scrolls away', async () => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await flushPromises()
    const body = app.wrapper.find('.k-page__body')
    Object.defineProperties(body.element, { scrollHeight: { value: 1000, configurable: true }, clientHeight: { value: 500, configurable: true } })
    log.length = 0
    for (const top of [100, 460, 480, 100, 470]) {
      body.element.scrollTop = top
      await body.trigger('scroll')
    }
    expect(log.filter((e) => e === 'a:onReachBottom')).toHaveLength(2)
  })

  it('pulling down starts a refresh on pages that have it on, until stopPullDownRefresh', async () => {
    app = setup({ initial: '/pages/a/index' })
    app.router.start()
    await flushPromises()
    const body = app.wrapper.find('.k-page__body')
    log.length = 0
    await body.trigger('pointerdown', { clientY: 10 })
    await body.trigger('pointermove', { clientY: 200 })
    await body.trigger('pointerup', { clientY: 200 })
    expect(log).toEqual(['a:onPullDownRefresh'])
    expect(app.wrapper.text()).toContain('正在刷新...')
    stopPullDownRefresh()
    await flushPromises()
    expect(app.wrapper.text()).not.toContain('正在刷新...')
  })
})

describe('app events', async () => {
  const { startAppEvents } = await import('../../../src/framework/app.js')
  it('launch and show first, then errors, rejections and visibility from the window', () => {
    const seen = []
    const record = {
      onLaunch: (o) => seen.push(`launch:${o.path}`),
      onShow: () => seen.push('show'),
      onHide: () => seen.push('hide'),
      onError: (e) => seen.push(`error:${e}`),
      onUnhandledRejection: ({ reason }) => seen.push(`rejection:${reason}`),
    }
    const stop = startAppEvents(record, { launchOptions: { path: '/pages/a/index', query: {} } })
    window.dispatchEvent(new ErrorEvent('error', { error: 'boom' }))
    const rejection = new Event('unhandledrejection')
    rejection.reason = 'nope'
    window.dispatchEvent(rejection)
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true })
    document.dispatchEvent(new Event('visibilitychange'))
    stop()
    window.dispatchEvent(new ErrorEvent('error', { error: 'after stop' }))
    expect(seen).toEqual(['launch:/pages/a/index', 'show', 'error:boom', 'rejection:nope', 'hide'])
    delete document.visibilityState
  })
})
