import { readEnvelope } from '../../../../src/core/envelope.js'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { clientConfig } from '../../../../src/core/config/service.js'
import { firstProduct, moneyText, normalizeOrderEntry, readOrderPage } from '../../../../src/pages/user_orders/model.js'
import { fakePlatform } from '../../helpers/platform.js'

let fake
let savedRoot
beforeEach(() => {
  fake = fakePlatform()
  savedRoot = { ...clientConfig.root }
  Object.assign(clientConfig.root, { api_path: 'http://127.0.0.1:27777/api/', image: 'http://127.0.0.1:27777/' })
})
afterEach(() => {
  fake.restore()
  Object.assign(clientConfig.root, savedRoot)
})

describe('moneyText', () => {
  it.each([
    [399, '¥399'],
    [0, '¥0'],
    ['199.00', '¥199.00'],
    ['￥159.00', '￥159.00'],
    ['¥9.9', '¥9.9'],
    ['合计 ¥20', '合计 ¥20'],
    ['', ''],
    ['   ', ''],
    [null, ''],
    [undefined, ''],
  ])('%j gives %j', (value, text) => {
    expect(moneyText(value)).toBe(text)
  })
})

describe('firstProduct', () => {
  it.each([
    ['head of the product list', { product: [{ title: 'P1' }, { title: 'P2' }], goods: { title: 'G' } }, { title: 'P1' }],
    ['an empty product list gives an empty record', { product: [], goods: { title: 'G' } }, {}],
    ['goods before product record', { goods: { title: 'G' }, product: { title: 'P' } }, { title: 'G' }],
    ['product record', { product: { title: 'P' } }, { title: 'P' }],
    ['course', { course: { title: 'C' } }, { title: 'C' }],
    ['paper', { paper: { title: 'X' } }, { title: 'X' }],
    ['none', { title: 'T' }, {}],
  ])('%s', (_, order, product) => {
    expect(firstProduct(order)).toEqual(product)
  })
})

describe('normalizeOrderEntry', () => {
  const DEFAULTS = {
    id: '',
    order_no: '',
    status_text: '已完成',
    title: '',
    image_url: '',
    price_text: '',
    num_text: '',
    pay_amount_text: '',
    subject_text: '',
    pay_time_text: '',
    valid_text: '永久',
    url: '',
  }
  it.each([
    ['an empty order', {}, DEFAULTS],
    ['not a record', null, DEFAULTS],
    [
      "the service's usual fields",
      {
        id: 12,
        order_no: 'KV1',
        ship_status_text: '已退款',
        title: '全科题库',
        cover_image_small_url: '/uploads/c.png',
        market_amount: '399.00',
        num: 1,
        amount: '¥159.00',
        subject_text: '全科',
        paid_at_text: '2026-01-02 10:00',
        valid_text: '有效期：2027-12-31',
        url: '/m/products/detail?product_id=1',
      },
      {
        id: '12',
        order_no: 'KV1',
        status_text: '已退款',
        title: '全科题库',
        image_url: 'http://127.0.0.1:27777/uploads/c.png',
        price_text: '¥399.00',
        num_text: '1',
        pay_amount_text: '¥159.00',
        subject_text: '全科',
        pay_time_text: '2026-01-02 10:00',
        valid_text: '2027-12-31',
        url: '/m/products/detail?product_id=1',
      },
    ],
    ['order number only in created_at_text (full-width colon)', { created_at_text: '订单号：  20260101001' }, { ...DEFAULTS, order_no: '20260101001' }],
    ['order number only in createdAtText (ASCII colon)', { createdAtText: '订单号:7788' }, { ...DEFAULTS, order_no: '7788' }],
    ['created_at_text without the label is taken whole', { created_at_text: 'KV-9' }, { ...DEFAULTS, order_no: 'KV-9' }],
    [
      'order number of the product before created_at_text',
      { product: [{ orderId: 'P-1' }], created_at_text: '订单号：9' },
      { ...DEFAULTS, order_no: 'P-1', id: '' },
    ],
    ['order number of the order before the product', { orderSn: 'O-1', goods: { order_no: 'P-1' } }, { ...DEFAULTS, order_no: 'O-1' }],
    [
      'blank values are skipped, others kept untrimmed',
      { order_no: '  ', orderNo: ' N1 ', title: '', name: ' 名称 ' },
      { ...DEFAULTS, order_no: ' N1 ', title: ' 名称 ' },
    ],
    ['price as a bare number', { price: 399 }, { ...DEFAULTS, price_text: '¥399' }],
    ['price text with ￥ stays', { goods_amount: '￥88' }, { ...DEFAULTS, price_text: '￥88' }],
    ['price from the product when the order has none', { goods: { origin_price: 12.5 } }, { ...DEFAULTS, price_text: '¥12.5' }],
    ['paid amount from its later names', { actualAmount: 0 }, { ...DEFAULTS, pay_amount_text: '¥0' }],
    [
      'product fields win where the product comes first',
      {
        num: 3,
        src_text: '订单科目',
        paid_at_text: '订单时间',
        valid_text: '订单有效期',
        product: [{ num: 2, subject_content: '产品科目', payTime: '产品时间', lifespan: '有效期: 365天' }],
      },
      { ...DEFAULTS, num_text: '2', subject_text: '产品科目', pay_time_text: '产品时间', valid_text: '365天' },
    ],
    [
      'order fields win where the order comes first',
      { title: '订单标题', imageUrl: 'data:image/png;base64,AA', product: [{ title: '产品标题', image_url: '/x.png' }] },
      { ...DEFAULTS, title: '订单标题', image_url: 'data:image/png;base64,AA' },
    ],
    [
      'title and image from the product',
      { course: { courseName: '课程', iconUrl: 'https://cdn.example.com/i.png' } },
      { ...DEFAULTS, title: '课程', image_url: 'http://127.0.0.1:27777/proxy/image?url=http%3A%2F%2Fcdn.example.com%2Fi.png' },
    ],
    ['status from its later names', { orderStatusText: '待支付' }, { ...DEFAULTS, status_text: '待支付' }],
    ['pay time falls back to created_at', { createdAt: '2026-03-03' }, { ...DEFAULTS, pay_time_text: '2026-03-03' }],
    ['validity label alone gives 永久', { valid_text: '有效期：' }, DEFAULTS],
    ['url from detailUrl, id from orderId', { orderId: 'A7', detailUrl: 'app://x' }, { ...DEFAULTS, id: 'A7', url: 'app://x' }],
  ])('%s', (_, order, expected) => {
    const entry = normalizeOrderEntry(order)
    const { raw, ...fields } = entry
    expect(fields).toEqual(expected)
    expect(raw).toEqual(order && typeof order === 'object' ? order : {})
  })
})

describe('readOrderPage', () => {
  it.each([
    [
      'orders with both page fields',
      { error_code: 0, orders: [{ id: 1 }], current_page: 2, total_page: 3 },
      2,
      { code: 0, count: 1, currentPage: 2, totalPage: 3 },
    ],
    ['page and totalPage', { error_code: 0, list: [{}, {}], page: '1', totalPage: '2' }, 1, { count: 2, currentPage: 1, totalPage: 2 }],
    ['no total: exactly one page', { error_code: 0, order: [{ id: 1 }] }, 1, { currentPage: 1, totalPage: 1 }],
    ['no page fields on a later page: the requested one', { error_code: 0, orders: [] }, 3, { currentPage: 3, totalPage: 3 }],
    ['lists under data, first list name wins', { error_code: 0, data: { order_list: [{}], list: [{}, {}] } }, 1, { count: 1 }],
    ['a top-level list before the one under data', { error_code: 0, order_products: [], data: { orders: [{}] } }, 1, { count: 0 }],
    ['refused', { error_code: 5, error_reason: '无权查看' }, 1, { code: 5, reason: '无权查看', count: 0 }],
    ['no answer', 'garbled', 1, { count: 0, currentPage: 1, totalPage: 1 }],
  ])('%s', (_, answer, requested, expected) => {
    const page = readOrderPage(readEnvelope(answer), requested)
    const { count, ...rest } = expected
    expect(page).toMatchObject(rest)
    if (count !== undefined) expect(page.items).toHaveLength(count)
  })
})
