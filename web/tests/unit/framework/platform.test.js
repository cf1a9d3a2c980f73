import { afterEach, describe, expect, it, vi } from 'vitest'
import { appendQuery, decodeQuery, formEncode } from '../../../src/framework/query.js'
import { clearStorageSync, getStorageSync, removeStorageSync, setStorageSync } from '../../../src/framework/platform/storage.js'
import { request, uploadFile } from '../../../src/framework/platform/request.js'
import { answerActionSheet, answerModal, overlayState, resetOverlays, showActionSheet, showModal, showToast } from '../../../src/framework/platform/ui.js'

describe('query encoding', () => {
  it.each([
    ['http://h/p', { a: 1, b: '中 文' }, 'http://h/p?a=1&b=%E4%B8%AD%20%E6%96%87'],
    ['http://h/p?a=old&keep=1', { a: 'new' }, 'http://h/p?keep=1&a=new'],
    ['http://h/p', { n: null, u: undefined, r: { x: [1] } }, 'http://h/p?n=&u=&r=%7B%22x%22%3A%5B1%5D%7D'],
    ['http://h/p#frag', { a: '&=' }, 'http://h/p?a=%26%3D#frag'],
    ['http://h/p', {}, 'http://h/p'],
  ])('appendQuery(%j, %j)', (url, params, expected) => {
    expect(appendQuery(url, params)).toBe(expected)
  })
  it('form-encodes names and values', () => {
    expect(formEncode({ 'a b': 'c&d', e: null, f: { g: 1 } })).toBe('a%20b=c%26d&e=&f=%7B%22g%22%3A1%7D')
  })
  it('decodes a page query, keeping malformed escapes', () => {
    expect(decodeQuery('?a=%E4%B8%AD&b=%ZZ&c&d=1+2')).toEqual({ a: '中', b: '%ZZ', c: '', d: '1+2' })
  })
})

describe('storage keeps value types', () => {
  afterEach(() => clearStorageSync())
  it.each([
    ['text', 's123'],
    ['text that looks like a number', '42'],
    ['empty text', ''],
    ['number', 1],
    ['zero', 0],
    ['boolean', false],
    ['record', { a: [1, { b: 'c' }], d: null }],
    ['list', ['x', 2]],
  ])('%s', (_, value) => {
    setStorageSync('k', value)
    expect(getStorageSync('k')).toEqual(value)
    expect(typeof getStorageSync('k')).toBe(typeof value)
  })
  it('reads a missing key as "" and raw foreign text as text', () => {
    expect(getStorageSync('missing')).toBe('')
    localStorage.setItem('raw', 'plain {text')
    expect(getStorageSync('raw')).toBe('plain {text')
    removeStorageSync('raw')
    expect(getStorageSync('raw')).toBe('')
  })
})

describe('request facility', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.useRealTimers()
  })

  function stubFetch(respond) {
    const calls = []
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url, init) => {
        calls.push({ url, init })
        return respond(url, init)
      }),
    )
    return calls
  }

  it('sends GET parameters in the query and parses a JSON answer of any status', async () => {
    const calls = stubFetch(() => new Response('{"error_code":-502}', { status: 502, headers: { 'content-type': 'application/json' } }))
    const result = await request({ url: 'http://h/a?x=1', method: 'GET', data: { x: 2, y: '中' } })
    expect(calls[0].url).toBe('http://h/a?x=2&y=%E4%B8%AD')
    expect(calls[0].init.body).toBeUndefined()
    expect(result).toMatchObject({ data: { error_code: -502 }, statusCode: 502 })
    expect(result.header['content-type']).toBe('application/json')
  })

  it('sends JSON or form bodies and keeps non-JSON answers as text', async () => {
    const calls = stubFetch(() => new Response('bXlzZWNyZXQ='))
    const json = await request({ url: 'http://h/a', method: 'POST', data: { a: 1 }, header: { 'Content-Type': 'application/json' } })
    await request({ url: 'http://h/a', method: 'POST', data: { a: 'x y' }, header: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' } })
    expect(calls[0].init.body).toBe('{"a":1}')
    expect(calls[1].init.body).toBe('a=x%20y')
    expect(json.data).toBe('bXlzZWNyZXQ=')
  })

  it.each([
    ['a network error', () => Promise.reject(new TypeError('Failed to fetch')), 'request:fail Failed to fetch'],
    ['an error without a message', () => Promise.reject({}), 'request:fail'],
  ])('rejects %s with a request:fail text', async (_, respond, errMsg) => {
    stubFetch(respond)
    await expect(request({ url: 'http://h/a' })).rejects.toMatchObject({ errMsg })
  })

  it('times out after the given time', async () => {
    vi.useFakeTimers()
    stubFetch((url, init) => new Promise((resolve, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))))
    const pending = request({ url: 'http://h/slow', timeout: 60000 })
    const outcome = expect(pending).rejects.toMatchObject({ errMsg: 'request:fail timeout' })
    await vi.advanceTimersByTimeAsync(59999)
    await vi.advanceTimersByTimeAsync(1)
    await outcome
  })

  it('uploads a file as multipart form data', async () => {
    const calls = stubFetch(() => new Response('{"url":"/u/1.png"}'))
    const file = new Blob(['png'], { type: 'image/png' })
    const result = await uploadFile({ url: 'http://h/up', file, name: 'image', formData: { sid: 's1' }, header: { 'Content-Type': 'x', Country: '4' } })
    const body = calls[0].init.body
    expect(body).toBeInstanceOf(FormData)
    expect(body.get('sid')).toBe('s1')
    expect(body.get('image')).toBeTruthy()
    expect(calls[0].init.headers).toEqual({ Country: '4' })
    expect(result.data).toBe('{"url":"/u/1.png"}')
  })
})

describe('overlays', () => {
  afterEach(() => {
    resetOverlays()
    vi.useRealTimers()
  })

  it('a toast hides itself after its duration', async () => {
    vi.useFakeTimers()
    await showToast({ title: '已复制', icon: 'none', mask: true, duration: 500 })
    expect(overlayState.toast).toMatchObject({ title: '已复制', icon: 'none', mask: true })
    vi.advanceTimersByTime(499)
    expect(overlayState.toast).not.toBeNull()
    vi.advanceTimersByTime(1)
    expect(overlayState.toast).toBeNull()
  })

  it('modals queue and answer with confirm, cancel and the edited text', async () => {
    const first = showModal({ title: '删除', content: '确定删除吗？' })
    const second = showModal({ title: '改名', content: '旧名', editable: true })
    expect(overlayState.modal).toMatchObject({ title: '删除', confirmText: '确定', cancelText: '取消', showCancel: true })
    answerModal(false)
    expect(await first).toMatchObject({ confirm: false, cancel: true })
    expect(overlayState.modal).toMatchObject({ title: '改名', editable: true, value: '旧名' })
    overlayState.modal.value = '新名'
    answerModal(true)
    expect(await second).toMatchObject({ confirm: true, cancel: false, content: '新名' })
    expect(overlayState.modal).toBeNull()
  })

  it('the action sheet gives the tapped index or fails on cancel', async () => {
    const tapped = showActionSheet({ itemList: ['举报', '删除'] })
    answerActionSheet(1)
    expect(await tapped).toMatchObject({ tapIndex: 1 })
    const cancelled = showActionSheet({ itemList: ['举报'] })
    answerActionSheet(null)
    await expect(cancelled).rejects.toMatchObject({ errMsg: 'showActionSheet:fail cancel' })
    await expect(showActionSheet({ itemList: [] })).rejects.toHaveProperty('errMsg')
  })
})

describe('overlay view', async () => {
  const { mount } = await import('@vue/test-utils')
  const { default: Overlays } = await import('../../../src/framework/components/Overlays.vue')
  const { nextTick } = await import('vue')

  it('draws the dialog and answers taps, Escape and Enter', async () => {
    const wrapper = mount(Overlays, { attachTo: document.body })
    const tapped = showModal({ title: '提示', content: '确定删除吗？', confirmText: '删除' })
    await nextTick()
    expect(wrapper.find('.k-modal__title').text()).toBe('提示')
    expect(wrapper.find('.k-modal__content').text()).toBe('确定删除吗？')
    await wrapper.find('.k-modal__button--confirm').trigger('click')
    expect(await tapped).toMatchObject({ confirm: true })

    const escaped = showModal({ title: 'a' })
    await nextTick()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(await escaped).toMatchObject({ cancel: true })
    const entered = showModal({ title: 'b', showCancel: false })
    await nextTick()
    expect(wrapper.findAll('.k-modal__button')).toHaveLength(1)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    expect(await entered).toMatchObject({ confirm: true })

    const sheet = showActionSheet({ itemList: ['复制', '举报'] })
    await nextTick()
    await wrapper.findAll('.k-sheet__item')[1].trigger('click')
    expect(await sheet).toMatchObject({ tapIndex: 1 })
    wrapper.unmount()
  })
})
