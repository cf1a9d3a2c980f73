import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, reactive } from 'vue'
import PageView from '../../../src/framework/components/PageView.vue'

function pageWith({ pullDown }) {
  const events = []
  const entry = reactive({
    route: 'pages/x/index',
    visible: true,
    custom: true,
    pullDown,
    refreshing: false,
    component: defineComponent(() => () => h('p', 'rows')),
  })
  const router = { pageEvent: (target, name) => events.push(name), backPressed() {}, retry() {} }
  const wrapper = mount(PageView, { props: { entry, router } })
  return { wrapper, entry, events }
}

async function pull(wrapper, distance) {
  const body = wrapper.find('.k-page__body')
  await body.trigger('pointerdown', { clientY: 10, pointerId: 1 })
  await body.trigger('pointermove', { clientY: 10 + distance, pointerId: 1 })
  const bar = wrapper.find('.k-page__pull')
  const text = bar.exists() ? bar.text() : ''
  await body.trigger('pointerup', { clientY: 10 + distance, pointerId: 1 })
  return text
}

describe('page pull-down', () => {
  it.each([
    // pull-down on, finger travel, text while pulling, refreshes
    [true, 60, '下拉刷新', false],
    [true, 90, '释放刷新', true],
    [true, 400, '释放刷新', true],
  ])('pull-down %s, %i px: "%s", refreshes %s', async (pullDown, distance, text, refreshes) => {
    const { wrapper, entry, events } = pageWith({ pullDown })
    expect(await pull(wrapper, distance)).toBe(text)
    expect(events.includes('onPullDownRefresh')).toBe(refreshes)
    expect(entry.refreshing).toBe(refreshes)
  })

  it('does nothing on a page without pull-down, or while a refresh runs', async () => {
    const off = pageWith({ pullDown: false })
    await pull(off.wrapper, 200)
    expect(off.events).toEqual([])
    const busy = pageWith({ pullDown: true })
    busy.entry.refreshing = true
    await pull(busy.wrapper, 200)
    expect(busy.events).toEqual([])
  })
})
