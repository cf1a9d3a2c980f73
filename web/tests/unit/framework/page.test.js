import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { h, nextTick } from 'vue'
import { parseDataPath, setByPath, deepCopy } from '../../../src/framework/setData.js'
import { definePage, defineSharedComponent, completeUserInfoEvent, shareCurrentPage } from '../../../src/framework/page.js'
import { fakePlatform } from '../helpers/platform.js'

describe('setData paths', () => {
  it.each([
    ['a', ['a']],
    ['a.b.c', ['a', 'b', 'c']],
    ['list[2].name', ['list', '2', 'name']],
    ['grid[1][3]', ['grid', '1', '3']],
    ['a.0.b', ['a', '0', 'b']],
  ])('parses %j', (path, names) => {
    expect(parseDataPath(path)).toEqual(names)
  })

  it.each([
    ['creates a missing record', {}, 'upgradePopup.show', true, { upgradePopup: { show: true } }],
    ['creates a missing list', {}, 'rows[1].id', 7, { rows: [undefined, { id: 7 }] }],
    ['creates a list for an all-digit name', {}, 'a.0', 'x', { a: ['x'] }],
    ['replaces a non-object on the way', { a: 3 }, 'a.b', 1, { a: { b: 1 } }],
    ['sets an element of an existing list', { l: [1, 2, 3] }, 'l[1]', 9, { l: [1, 9, 3] }],
    ['keeps sibling fields', { a: { x: 1 } }, 'a.y', 2, { a: { x: 1, y: 2 } }],
  ])('%s', (_, target, path, value, expected) => {
    setByPath(target, path, value)
    expect(target).toEqual(expected)
  })

  it('deep-copies records and lists but not class instances', () => {
    const date = new Date(0)
    const source = { a: [{ b: 1 }], d: date }
    const copy = deepCopy(source)
    expect(copy).toEqual(source)
    expect(copy.a[0]).not.toBe(source.a[0])
    expect(copy.d).not.toBe(date)
  })
})

describe('definePage', () => {
  const record = {
    data: { upgradePopup: null, list: [{ name: 'a' }], count: 0 },
    increment() {
      this.setData({ count: this.data.count + 1 })
    },
    methods: {
      rename(name) {
        return this.setData({ 'list[0].name': name })
      },
    },
    getUserInfo: vi.fn(),
  }
  const Page = {
    ...definePage(record),
    render() {
      return h('p', `${this.count}:${this.list[0].name}:${this.upgradePopup?.show ?? '-'}`)
    },
  }

  it('gives each instance its own copy of the data', async () => {
    const one = mount(Page)
    const two = mount(Page)
    one.vm.increment()
    await one.vm.rename('b')
    expect(one.text()).toBe('1:b:-')
    expect(two.text()).toBe('0:a:-')
    expect(record.data.list[0].name).toBe('a')
  })

  it('calls back after the redraw and creates missing fields', async () => {
    const wrapper = mount(Page)
    const seen = await new Promise((resolve) => wrapper.vm.setData({ 'upgradePopup.show': true, 'extra.deep[0]': 1 }, () => resolve(wrapper.text())))
    expect(seen).toBe('0:a:true')
    expect(wrapper.vm.data.extra).toEqual({ deep: [1] })
  })

  it('completes the user-information event for getUserInfo', () => {
    const wrapper = mount(Page)
    wrapper.vm.onUserInfoButtonTap({ detail: { iv: 'x' } })
    expect(record.getUserInfo).toHaveBeenCalledWith({ detail: { iv: 'x', rawData: '', signature: '', encryptedData: '', userInfo: {} } })
  })

  it('raises getuserinfo when the page has no handler', () => {
    const Plain = { ...definePage({ data: {} }), render: () => h('i') }
    const wrapper = mount(Plain)
    wrapper.vm.onUserInfoButtonTap({})
    expect(wrapper.emitted('getuserinfo')[0][0].detail).toEqual(completeUserInfoEvent({}).detail)
  })
})

describe('share button', () => {
  let fake
  afterEach(() => fake.restore())
  it.each([
    ['copies the address', true, null, '当前平台已复制分享链接', undefined],
    ['reports a refused copy', true, new Error('denied'), '当前平台暂不支持原生分享', undefined],
    ['shows the address without a clipboard', false, null, '分享内容已复制：http://localhost:3000/', 2500],
  ])('%s', async (_, hasClipboard, failure, toast, duration) => {
    fake = fakePlatform({ hasClipboard: () => hasClipboard })
    const { platform } = await import('../../../src/framework/platform/index.js')
    if (failure) platform.setClipboardData.mockRejectedValueOnce(failure)
    await shareCurrentPage({ route: '/pages/a/index' })
    expect(platform.showToast).toHaveBeenCalledWith(
      expect.objectContaining({ title: toast.replace('http://localhost:3000/', location.href), icon: 'none', ...(duration ? { duration } : {}) }),
    )
  })
})

describe('shared components', () => {
  const Counter = {
    ...defineSharedComponent({
      properties: { label: { type: String, value: '默认' }, items: { type: Array, value: [] }, active: Boolean },
      data: { taps: 0 },
      attached() {
        this.setData({ taps: this.data.taps + 100 })
      },
      tap() {
        this.triggerEvent('picked', { label: this.label, taps: this.taps })
      },
    }),
    render() {
      return h('b', { onClick: this.tap }, `${this.label}/${this.items.length}/${this.active}/${this.taps}`)
    },
  }

  it('starts from property defaults and copies attributes on create and redraw', async () => {
    const wrapper = mount(Counter)
    await nextTick()
    expect(wrapper.text()).toBe('默认/0/false/100')
    const withAttrs = mount(Counter, { attrs: { label: '甲', active: '', class: 'x' } })
    await nextTick()
    expect(withAttrs.text()).toBe('甲/0/true/100')
    await withAttrs.setProps({ label: '乙' })
    expect(withAttrs.text()).toBe('乙/0/true/100')
  })

  it('delivers triggerEvent as an event with a detail', async () => {
    const onPicked = vi.fn()
    const wrapper = mount(Counter, { attrs: { onPicked, label: '丙' } })
    await nextTick()
    await wrapper.find('b').trigger('click')
    expect(onPicked).toHaveBeenCalledWith({ type: 'picked', detail: { label: '丙', taps: 100 } })
  })
})

describe('sanitiser without a full HTML parser', async () => {
  const { sanitizeHtml } = await import('../../../src/framework/sanitize.js')
  it('never hands markup back unparsed', () => {
    const out = sanitizeHtml('<img src=x onerror="alert(1)"><script>alert(2)</script>')
    expect(out).not.toMatch(/<script|<img/i)
  })
})
