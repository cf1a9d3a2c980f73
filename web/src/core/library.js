// The learner's collections (wrong questions, favourites, noted questions):
// the overview pages' parameters and the rows they draw from the service's
// overview. Six pages share these rules; they differ by `family` ('wrong',
// 'collect' or 'notes') and by whether they carry tabs.
import { isRecord, nonEmpty, text } from './values.js'

const FAMILIES = {
  wrong: { type: '2', title: '我的错题', head: ' 全部错题 ' },
  collect: { type: '1', title: '我的收藏', head: ' 全部收藏 ' },
  notes: { type: '3', title: '我的笔记', head: null },
}

// The page parameters, fixed at load: the whole query, then `type`,
// `title` and (where the page sends one) `aggregate`. `aggregate` is '1',
// '0' or null (not sent); `titleNames` lists the query fields that may name
// the title, in order.
export function collectionParams(query, { family, aggregate, titleNames = ['title'] }) {
  const q = isRecord(query) ? query : {}
  const fallback = FAMILIES[family]
  const named = titleNames.map((name) => q[name]).find((value) => nonEmpty(value))
  const params = { ...q, type: nonEmpty(q.type) ? q.type : fallback.type, title: nonEmpty(named) ? text(named) : fallback.title }
  if (aggregate !== null && aggregate !== undefined) params.aggregate = aggregate
  return params
}

// The page's `type` as a whole number (0 when it is none).
export function collectionType(params) {
  const n = Number.parseInt(text(params?.type), 10)
  return Number.isNaN(n) ? 0 : n
}

// `tab_list` of a tab answer: a list, else empty.
export const readTabs = (body) => (Array.isArray(body?.tab_list) ? body.tab_list : [])

// What menu_v3 is sent: a copy of the parameters, with the chosen tab's
// `course_type` when that tab exists and has one.
export function menuParams(params, tabs = [], activeTab = 0) {
  const out = { ...params }
  const tab = Array.isArray(tabs) ? tabs[activeTab] : undefined
  if (isRecord(tab) && nonEmpty(tab.course_type)) out.course_type = tab.course_type
  return out
}

// The corner rounding of the row at `index` of `count` rows drawn as one block.
export function rowCorners(index, count) {
  if (count === 1) return 'all'
  if (index === 0) return 'top'
  if (index === count - 1) return 'bottom'
  return ''
}

// How a page draws and opens its rows: the figures with or without `do_num`,
// the section head over the courses, and whether a course row prefers `url1`.
export function overviewStyle(family, type, title) {
  if (family === 'notes' && type === 3) return { withDone: false, head: ` 全部${text(title)}`, preferUrl1: false }
  if (family === 'notes') return { withDone: true, head: '', preferUrl1: false }
  return { withDone: true, head: FAMILIES[family].head, preferUrl1: family === 'wrong' }
}

function drawRow(group, index, count, style, course) {
  const figures = style.withDone ? `${text(group.do_num)}/${text(group.total_num)}` : text(group.total_num)
  const url = course && style.preferUrl1 && nonEmpty(group.url1) ? text(group.url1) : text(group.url)
  return { label: `${text(group.name)} (${figures})`, url, corners: rowCorners(index, count) }
}

// The overview (`menus`) as the rows the page draws: `days` (today and
// yesterday, each when present), the section `head` ('' for none) and the
// `courses`.
export function overviewRows(menus, style) {
  const m = isRecord(menus) ? menus : {}
  const dayGroups = [m.today_list, m.yesterday_list].filter(isRecord)
  const courseGroups = Array.isArray(m.course_list) ? m.course_list.filter(isRecord) : []
  return {
    days: dayGroups.map((group, i) => drawRow(group, i, dayGroups.length, style, false)),
    head: courseGroups.length > 0 ? style.head : '',
    courses: courseGroups.map((group, i) => drawRow(group, i, courseGroups.length, style, true)),
  }
}
