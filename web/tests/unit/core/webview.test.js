import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  decodeAddressOnce,
  decodeHtmlEntities,
  extractDocumentTitle,
  frameableAddress,
  handleFrameMessage,
  loadH5WebviewTitle,
  withShareHistoryId,
} from '../../../src/core/webview.js'

describe('the address shown', () => {
  it.each([
    ['http%3A%2F%2Fsvc%2Fm%2Fa%3Fx%3D1%26y%3D2', 'http://svc/m/a?x=1&y=2'],
    ['http://svc/m/a?x=%26&y=%E4%B8%AD', 'http://svc/m/a?x=%26&y=%E4%B8%AD'],
    ['/pages/mine/index?t=%25', '/pages/mine/index?t=%25'],
    ['%2Fpages%2Fmine%2Findex', '/pages/mine/index'],
    ['%E4%zz', '%E4%zz'],
    [undefined, ''],
  ])('address %j from the query → %j', (given, address) => {
    expect(decodeAddressOnce(given)).toBe(address)
  })

  it.each([
    ['http://svc/m/a', '42', 'http://svc/m/a?share_history_id=42'],
    ['http://svc/m/a?x=1', '42', 'http://svc/m/a?x=1&share_history_id=42'],
    ['http://svc/m/a?share_history_id=7', '42', 'http://svc/m/a?share_history_id=7'],
    ['http://svc/m/a', 'a b&c', 'http://svc/m/a?share_history_id=a%20b%26c'],
    ['http://svc/m/a', '', 'http://svc/m/a'],
  ])('%s with share id %j → %s', (address, id, shown) => {
    expect(withShareHistoryId(address, id)).toBe(shown)
  })
})

// What the frame may show, against the client's own origin: only web pages
// of another origin, read the way the browser reads the address.
const OWN_ORIGIN = 'shell://localhost'
const ADDRESS_TABLE = [
  ['https://ok.example/m/a?x=1', 'https://ok.example/m/a?x=1'],
  ['  HTTP://OK.example:8080/p\t ', 'http://ok.example:8080/p'],
  ['ht\ntp://ok.example/', 'http://ok.example/'],
  ['javascript:alert(1)', ''],
  ['JAVASCRIPT:alert(1)', ''],
  [' \u0001 jAvAsCrIpT:alert(1)', ''],
  ['java\tscript:alert(1)', ''],
  ['java\nscript:alert(1)', ''],
  ['javascript%3Aalert(1)', ''],
  ['javascript:%61lert(1)', ''],
  ['data:text/html,<script>alert(1)</script>', ''],
  ['blob:https://ok.example/0b1c', ''],
  ['about:blank', ''],
  ['shell://localhost/index.html', ''],
  ['file:///etc/passwd', ''],
  ['//evil.example/x', ''],
  ['/pages/mine/index', ''],
  ['m/agreement', ''],
  ['', ''],
]

describe('the address the frame may show', () => {
  it.each(ADDRESS_TABLE)('%j → %j', (address, shown) => {
    expect(frameableAddress(address, OWN_ORIGIN)).toBe(shown)
  })

  it("refuses the client's own origin when it is a web origin (a browser build)", () => {
    expect(frameableAddress('http://127.0.0.1:5173/index.html#/pages/mine/index', 'http://127.0.0.1:5173')).toBe('')
    expect(frameableAddress('http://127.0.0.1:5174/', 'http://127.0.0.1:5173')).toBe('http://127.0.0.1:5174/')
  })
})

describe('document titles', () => {
  it.each([
    ['&amp;&lt;&gt;&quot;&apos;&#39;', `&<>"''`],
    ['a&nbsp;b', 'a b'],
    ['&#20013;&#x6587;&#X41;', '中文A'],
    ['&copy; &unknown; &#xZZ;', '&copy; &unknown; &#xZZ;'],
    ['&#1114112;', '&#1114112;'],
  ])('%s → %s', (text, decoded) => expect(decodeHtmlEntities(text)).toBe(decoded))

  it.each([
    ['<html><head><TITLE lang="zh">  A &amp; B\n\n   C </TITLE></head>', 'A & B C'],
    ['<title>用户协议</title><title>second</title>', '用户协议'],
    ['<titles>no</titles>', ''],
    ['<p>no title</p>', ''],
    ['<title>&nbsp;</title>', ''],
  ])('%j → %j', (html, title) => expect(extractDocumentTitle(html)).toBe(title))

  it('fetches only http(s) addresses, plainly, and logs a failure', async () => {
    const request = vi.fn(async () => ({ data: '<title>隐私政策</title>' }))
    const log = vi.fn()
    await expect(loadH5WebviewTitle('HTTPS://svc/m/p', { request, log })).resolves.toBe('隐私政策')
    expect(request).toHaveBeenCalledWith({ url: 'HTTPS://svc/m/p', method: 'GET' })
    await expect(loadH5WebviewTitle('/pages/mine/index', { request, log })).resolves.toBe('')
    expect(request).toHaveBeenCalledTimes(1)
    request.mockRejectedValueOnce({ errMsg: 'request:fail Failed to fetch' })
    await expect(loadH5WebviewTitle('http://other/x', { request, log })).resolves.toBe('')
    expect(log).toHaveBeenCalledWith('load H5 webview title failed; check CORS policy')
  })
})

describe('messages from the embedded page', () => {
  const frame = { name: 'frame window' }
  const navigation = () => ({
    navigateTo: vi.fn(async () => {}),
    navigateBack: vi.fn(async () => {}),
    switchTab: vi.fn(async () => {}),
    reLaunch: vi.fn(async () => {}),
    redirectTo: vi.fn(async () => {}),
  })
  const message = (name, arg) => ({ type: 'WEB_INVOKE_APPSERVICE', data: { name, arg } })
  afterEach(() => vi.useRealTimers())

  it.each(['navigateTo', 'switchTab', 'reLaunch', 'redirectTo'])('%s to a page of the client from the frame is performed', async (name) => {
    const nav = navigation()
    expect(handleFrameMessage({ source: frame, data: message(name, { url: '/pages/mine/index' }) }, frame, nav)).toBe(true)
    await Promise.resolve()
    expect(nav[name]).toHaveBeenCalledWith({ url: '/pages/mine/index' })
  })

  it('navigateBack keeps only its step count', async () => {
    const nav = navigation()
    expect(handleFrameMessage({ source: frame, data: message('navigateBack', { delta: 2, url: 'javascript:alert(1)' }) }, frame, nav)).toBe(true)
    await Promise.resolve()
    expect(nav.navigateBack).toHaveBeenCalledWith({ delta: 2 })
  })

  it('a webview page named by the frame is opened; its own address is checked when it opens', async () => {
    const nav = navigation()
    const url = '/pages/webview/index?url=javascript%3Aalert(1)'
    expect(handleFrameMessage({ source: frame, data: message('navigateTo', { url }) }, frame, nav)).toBe(true)
    await Promise.resolve()
    expect(nav.navigateTo).toHaveBeenCalledWith({ url })
  })

  it.each([
    ['a javascript: address', 'javascript:alert(document.cookie)'],
    ['a data: address', 'data:text/html,<script>alert(1)</script>'],
    ['a foreign address', 'https://evil.example/pages/mine/index'],
    ['a scheme-relative address', '//evil.example/pages/mine/index'],
    ['a path outside the page table', '/pages/nowhere/index'],
    ['a page with a fragment', '/pages/mine/index#x'],
    ['no address', undefined],
    ['an address that is not text', { toString: () => '/pages/mine/index' }],
  ])('navigateTo, redirectTo, reLaunch, switchTab to %s are ignored', async (_, url) => {
    const nav = navigation()
    for (const name of ['navigateTo', 'redirectTo', 'reLaunch', 'switchTab']) {
      expect(handleFrameMessage({ source: frame, data: message(name, { url }) }, frame, nav)).toBe(false)
    }
    await Promise.resolve()
    for (const fn of Object.values(nav)) expect(fn).not.toHaveBeenCalled()
  })

  it.each([
    ['another window', { source: { other: true }, data: message('navigateTo', { url: '/x' }) }],
    ['no source', { data: message('navigateTo', { url: '/x' }) }],
    ['another type', { source: frame, data: { type: 'OTHER', data: { name: 'navigateTo', arg: {} } } }],
    ['an unknown name', { source: frame, data: message('constructor', {}) }],
    ['text that is not JSON', { source: frame, data: 'hello' }],
  ])('a message from %s is ignored', async (_, event) => {
    const nav = navigation()
    expect(handleFrameMessage(event, frame, nav)).toBe(false)
    await Promise.resolve()
    for (const fn of Object.values(nav)) expect(fn).not.toHaveBeenCalled()
  })
})
