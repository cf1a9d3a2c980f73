import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { h } from 'vue'
import PagedList from '../../../src/components/PagedList.vue'

const draw = (props) =>
  mount(PagedList, { props: { emptyText: '暂无订单', endText: '没有更多了', ...props }, slots: { item: ({ item }) => h('p', { class: 'row' }, item.name) } })

describe('paged list view', () => {
  it.each([
    // props, rows, status text, buttons
    ['loading the first page', { items: [], loading: true }, 0, '', []],
    ['empty', { items: [] }, 0, '暂无订单', []],
    ['empty after a failure', { items: [], loadError: 'first' }, 0, '暂无订单', ['重试']],
    ['more pages', { items: [{ name: 'a' }], hasMore: true }, 1, '', ['加载更多']],
    ['loading a next page', { items: [{ name: 'a' }], hasMore: true, loading: true }, 1, '加载中...', []],
    ['a failed next page', { items: [{ name: 'a' }], hasMore: true, loadError: 'next' }, 1, '加载失败', ['重试']],
    ['a failed reload keeps the rows quietly', { items: [{ name: 'a' }], loadError: 'first' }, 1, '没有更多了', []],
    ['the end', { items: [{ name: 'a' }, { name: 'b' }] }, 2, '没有更多了', []],
  ])('%s', (_, props, rows, status, buttons) => {
    const wrapper = draw(props)
    expect(wrapper.findAll('.row')).toHaveLength(rows)
    const rest = wrapper.text().replace(/\b[ab]\b/g, '')
    for (const button of buttons) expect(rest).toContain(button)
    expect(wrapper.findAll('button').map((b) => b.text())).toEqual(buttons)
    if (status) expect(rest).toContain(status)
    else expect(rest.trim()).toBe(buttons.join(''))
  })

  it('without an empty text a failed first load says so', () => {
    const wrapper = draw({ items: [], loadError: 'first', emptyText: '' })
    expect(wrapper.text()).toBe('加载失败重试')
  })

  it('asks for the failed load again and for the next page', async () => {
    const failed = draw({ items: [{ name: 'a' }], loadError: 'next', hasMore: true })
    await failed.find('button').trigger('click')
    expect(failed.emitted('retry')).toHaveLength(1)
    const more = draw({ items: [{ name: 'a' }], hasMore: true })
    await more.find('button').trigger('click')
    expect(more.emitted('more')).toHaveLength(1)
  })
})
