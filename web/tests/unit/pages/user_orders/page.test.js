// The order list with a faked service: title and parameters from the query,
// paging to the end, the answer without total_page, failures of the first
// and of a next page, one load at a time, and a pull-down that ends.
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import OrdersPage from '../../../../src/pages/user_orders/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, toasts, sentTo } = service
const signIn = () => platform.setStorageSync('device_sid_0', '10001sabc')

describe('order list', () => {
  const order = (n) => ({ id: n, order_no: `N${n}`, title: `订单${n}` })

  it('takes its title and parameters from the query and pages to the end', async () => {
    signIn()
    serve({
      'orders/list_v4': (sent) =>
        Number(sent.page) === 1
          ? { error_code: 0, orders: [order(1), order(2)], current_page: 1, total_page: 2 }
          : { error_code: 0, orders: [order(3)], current_page: 2, total_page: 2 },
    })
    const titles = []
    const page = open(OrdersPage)
    service.router.top = () => ({
      set title(value) {
        titles.push(value)
      },
    })
    page.vm.onLoad({ title: '已购课程', type: '2' })
    page.vm.onShow()
    await flushPromises()
    expect(titles).toEqual(['已购课程'])
    expect(page.vm.params).toEqual({ type: '2' })
    expect(platform.showLoading).toHaveBeenCalledWith({ title: '加载中...' })
    expect(page.vm.hasMore).toBe(true)
    page.vm.onReachBottom()
    await flushPromises()
    expect(page.vm.list.map((o) => o.order_no)).toEqual(['N1', 'N2', 'N3'])
    expect(page.vm.hasMore).toBe(false)
    expect(page.text()).toContain('没有更多了')
    page.vm.onReachBottom()
    await flushPromises()
    expect(sentTo('orders/list_v4').map((s) => [s.type, s.page, 'title' in s])).toEqual([
      ['2', 1, false],
      ['2', 2, false],
    ])
    expect(platform.showLoading).toHaveBeenCalledTimes(1)
    expect(platform.hideLoading).toHaveBeenCalled()
  })

  it('an answer without total_page has exactly one page', async () => {
    signIn()
    serve({ 'orders/list_v4': { error_code: 0, data: { list: [order(1)] } } })
    const page = open(OrdersPage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    expect([page.vm.pageIndex, page.vm.totalPage, page.vm.hasMore]).toEqual([1, 1, false])
  })

  it('a failed first page empties the list; a failed next page keeps it', async () => {
    signIn()
    serve({ 'orders/list_v4': { error_code: 0, orders: [order(1)], current_page: 1, total_page: 3 } })
    const page = open(OrdersPage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    serve({ 'orders/list_v4': { error_code: 5 } })
    page.vm.onReachBottom()
    await flushPromises()
    expect(page.vm.list).toHaveLength(1)
    expect(page.vm.hasMore).toBe(true)
    serve({ 'orders/list_v4': { error_code: 5, error_reason: '订单服务维护' } })
    await page.vm.onPullDownRefresh()
    expect(page.vm.list).toEqual([])
    expect(page.vm.hasMore).toBe(false)
    expect(toasts()).toEqual(['加载失败', '订单服务维护'])
    expect(page.text()).toContain('暂无订单')
  })

  it('loads once while a load runs', async () => {
    signIn()
    let release
    platform.request.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
    const page = open(OrdersPage)
    page.vm.onLoad({})
    page.vm.onShow()
    page.vm.onShow()
    page.vm.onReachBottom()
    release({ data: { error_code: 0, orders: [order(1)] }, statusCode: 200, header: {} })
    await flushPromises()
    expect(platform.request).toHaveBeenCalledTimes(1)
    expect(page.vm.list).toHaveLength(1)
  })
})

describe('order list failures', () => {
  it('after a failed first page "重试" loads it again', async () => {
    signIn()
    serve({ 'orders/list_v4': { error_code: 5 } })
    const page = open(OrdersPage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    expect(page.text()).toContain('暂无订单')
    serve({ 'orders/list_v4': { error_code: 0, orders: [{ id: 1, order_no: 'N1' }] } })
    await page.find('.k-paged__retry').trigger('click')
    await flushPromises()
    expect(page.findAll('.order-card')).toHaveLength(1)
    expect(page.text()).toContain('没有更多了')
    expect(sentTo('orders/list_v4').map((sent) => sent.page)).toEqual([1, 1])
    expect(toasts()).toEqual(['加载失败'])
  })
})
