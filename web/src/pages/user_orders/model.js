// The order list's rules: reading one page of orders, and the order entry
// that the list draws, read from whichever of the service's many field names
// an order carries.
import { imageAddress } from '../../core/config/images.js'
import { readPage } from '../../core/api/pagedAnswer.js'
import { isBlankText, isRecord } from '../../core/values.js'

// The first of `names` in `record` that is neither absent nor blank, as the
// service wrote it (not trimmed); undefined when none.
function pick(record, names) {
  if (!isRecord(record)) return undefined
  for (const name of names) {
    const value = record[name]
    if (!isBlankText(value) && typeof value !== 'object') return String(value)
  }
  return undefined
}

// The first of the sources (each [record, names]) that gives a value.
function pickFrom(...sources) {
  for (const [record, names] of sources) {
    const value = pick(record, names)
    if (value !== undefined) return value
  }
  return undefined
}

// "¥" in front of a price unless it already carries a yuan sign.
export function moneyText(value) {
  if (isBlankText(value) || typeof value === 'object') return ''
  const text = String(value)
  if (text.includes('¥') || text.includes('￥')) return text
  return `¥${text}`
}

// The order's first product: the head of its product list, else its goods,
// product, course or paper record.
export function firstProduct(order) {
  if (!isRecord(order)) return {}
  if (Array.isArray(order.product)) return isRecord(order.product[0]) ? order.product[0] : {}
  for (const name of ['goods', 'product', 'course', 'paper']) {
    if (isRecord(order[name])) return order[name]
  }
  return {}
}

const ORDER_NO = ['order_no', 'orderNo', 'order_sn', 'orderSn']
const ORDER_NO_PREFIX = /^订单号[:：]\s*/
const VALID_PREFIX = /^有效期[:：]\s*/

export function normalizeOrderEntry(order) {
  const o = isRecord(order) ? order : {}
  const p = firstProduct(o)
  const or = (value, fallback = '') => (value === undefined ? fallback : value)

  let orderNo = pickFrom([o, ORDER_NO], [p, [...ORDER_NO, 'order_id', 'orderId']])
  if (orderNo === undefined) {
    const created = pick(o, ['created_at_text', 'createdAtText'])
    if (created !== undefined) orderNo = created.replace(ORDER_NO_PREFIX, '')
  }

  const TITLE = ['title', 'name', 'goods_name', 'goodsName', 'product_name', 'productName', 'course_name', 'courseName']
  const IMAGE = ['image_url', 'imageUrl', 'cover_image_url', 'coverImageUrl', 'cover_image_small_url', 'coverImageSmallUrl', 'icon_url', 'iconUrl']
  const valid = pickFrom(
    [p, ['lifespan_time', 'lifespanTime', 'lifespan']],
    [o, ['valid_text', 'validText', 'expire_text', 'expireText', 'validity_text', 'validityText', 'valid_date', 'validDate']],
  )

  return {
    id: or(pick(o, ['id', 'order_id', 'orderId'])),
    order_no: or(orderNo),
    status_text: or(
      pick(o, ['ship_status_text', 'shipStatusText', 'status_text', 'statusText', 'state_text', 'stateText', 'order_status_text', 'orderStatusText']),
      '已完成',
    ),
    title: or(pickFrom([o, TITLE], [p, TITLE])),
    image_url: imageAddress(or(pickFrom([o, IMAGE], [p, IMAGE]))),
    price_text: moneyText(
      pickFrom(
        [o, ['market_amount', 'marketAmount', 'price', 'goods_amount', 'goodsAmount', 'origin_price', 'originPrice']],
        [p, ['market_amount', 'marketAmount', 'price', 'origin_price', 'originPrice']],
      ),
    ),
    num_text: or(pickFrom([p, ['num']], [o, ['num']])),
    pay_amount_text: moneyText(
      pick(o, ['amount', 'pay_amount', 'payAmount', 'paid_amount', 'paidAmount', 'real_amount', 'realAmount', 'actual_amount', 'actualAmount']),
    ),
    subject_text: or(
      pickFrom(
        [p, ['subject_content', 'subjectContent']],
        [o, ['src_text', 'srcText', 'subject_text', 'subjectText', 'subject', 'course_text', 'courseText', 'course_count_text', 'courseCountText']],
      ),
    ),
    pay_time_text: or(
      pickFrom(
        [p, ['pay_time', 'payTime']],
        [o, ['paid_at_text', 'paidAtText', 'pay_time_text', 'payTimeText', 'paid_at', 'paidAt', 'pay_time', 'payTime', 'created_at', 'createdAt']],
      ),
    ),
    valid_text: valid === undefined ? '永久' : valid.replace(VALID_PREFIX, '') || '永久',
    url: or(pick(o, ['url', 'detail_url', 'detailUrl'])),
    raw: o,
  }
}

const LIST_NAMES = ['order', 'order_products', 'orders', 'order_list', 'list']

function firstList(record) {
  if (!isRecord(record)) return undefined
  for (const name of LIST_NAMES) if (Array.isArray(record[name])) return record[name]
  return undefined
}

// The order list of an answer: the first list among LIST_NAMES at the top
// level, then the same names under `data`.
export const orderList = (body, answer) => firstList(answer) ?? firstList(answer.data) ?? []

// The envelope of one page of orders as a readPage result whose items are
// order entries; `requested` is the page that was asked for.
export function readOrderPage(envelope, requested = 1) {
  const result = readPage(envelope, { list: orderList, requested })
  return { ...result, items: result.items.map(normalizeOrderEntry) }
}
