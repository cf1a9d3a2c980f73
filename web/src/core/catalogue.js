// The catalogue's rules: the examination tree and the switch of the current
// examination, question-bank cards and the progress row. Pure functions
// except `switchExamination`, whose service and navigation are handed in.
import { writeMirror, CATEGORY_ROUTE } from './home.js'
import { changeExamination } from './api/catalogue.js'
import { followedByRequestLayer } from './api/call.js'
import { isRecord, nonEmpty, number, text } from './values.js'

// ---- Examination tree --------------------------------------------------------

// Category → groups → examinations, always three levels: where some
// second-level entries are groups, a plain examination becomes a group of
// one headed by its own name; where none are, the examinations form one
// group without a head.
export function normalizeCategory(category) {
  const c = { ...(isRecord(category) ? category : {}) }
  const second = Array.isArray(c.sub_menus) ? c.sub_menus : []
  const hasGroups = second.some((entry) => isRecord(entry) && Array.isArray(entry.sub_menus))
  if (hasGroups) {
    c.sub_menus = second.map((entry) => {
      if (Array.isArray(entry.sub_menus) && entry.sub_menus.length > 0) return { ...entry, sub_menus: entry.sub_menus.map((e) => ({ ...e })) }
      const { sub_menus: _ignored, ...own } = entry
      return { ...entry, sub_menus: [{ ...own }] }
    })
  } else {
    c.sub_menus = [{ sub_menus: second.map((e) => ({ ...e })) }]
  }
  return c
}

// The tree state from the envelope of a `categories/menu_v2` answer; null
// when the answer is not usable.
export function buildMenusState({ ok, body }) {
  if (!ok) return null
  const myMenus = (Array.isArray(body.my_menus) ? body.my_menus : []).map((e) => ({ ...e, cid: e.examination_id, selected: true }))
  const mine = new Set(myMenus.map((e) => String(e.cid)))
  const vip = new Set(myMenus.filter((e) => number(e.is_vip) !== 0 || e.is_vip === true).map((e) => String(e.cid)))
  const menusData = (Array.isArray(body.menus) ? body.menus : []).map(normalizeCategory)
  for (const category of menusData) {
    for (const group of category.sub_menus) {
      for (const exam of group.sub_menus) {
        exam.selected = mine.has(String(exam.cid))
        exam.is_vip = vip.has(String(exam.cid))
      }
    }
  }
  const menusDataIds = menusData.map((c) => c.cid)
  let curId = -1
  let toView = ''
  if (myMenus.length > 0) {
    curId = 0
    toView = 'menus0'
  } else if (menusData.length > 0) {
    curId = menusData[0].cid
    toView = `menus${menusData[0].cid}`
  }
  return { curId, toView, menusDataIds, myMenus, menusData }
}

// The category whose section sits at the top of the right pane. `sections`
// are {id (anchor), top, bottom} relative to the window, in order. Gives the
// new current number, or null to keep the current one.
export function sectionInView(sections, curId) {
  const hit = (sections || []).find((s) => s.top <= 50 && s.bottom > 200)
  if (!hit) return null
  const n = Number(String(hit.id).replace(/\D/g, ''))
  if (!Number.isFinite(n) || n <= 0 || n === Number(curId)) return null
  return n
}

// ---- The switch of the current examination -----------------------------------

export function switchParams(examinationId, query = {}) {
  const params = { examination_id: examinationId, is_back_data: 0, src: text(query.src) }
  if (nonEmpty(query.back_url)) params.back_url = query.back_url
  return params
}

// Switches on the service, mirrors the examination and leaves for the
// destination. `deps`: navigateByUrl, goLogin, showToast, setDeviceSid,
// storage, and `api` (a transport with getApiRequest) where a test stands in
// for the request layer.
export async function switchExamination({ id, name, query = {} }, deps) {
  const envelope = await changeExamination(switchParams(id, query), deps.api)
  if (!envelope) {
    deps.showToast('切换考试接口返回异常')
    return { ok: false }
  }
  const { ok, reason, body } = envelope
  if (ok) {
    if (nonEmpty(body.sid)) deps.setDeviceSid(String(body.sid))
    const newId = number(body.current_examination_id) > 0 ? number(body.current_examination_id) : number(id)
    const newName = [body.current_examination_name, body.examination_name, name].map(text).find((v) => v.trim() !== '') || ''
    writeMirror(newId, newName, deps.storage)
    const destination = typeof body.error_url === 'string' && body.error_url.trim() ? body.error_url.trim() : 'app://home'
    if (destination.includes(CATEGORY_ROUTE)) deps.goLogin(CATEGORY_ROUTE)
    else deps.navigateByUrl(destination, { replace: true })
    return { ok: true, destination }
  }
  deps.showToast(reason || '切换考试失败')
  // the request layer has already taken the address of a -99 or -100
  if (nonEmpty(body.error_url) && !followedByRequestLayer(body)) deps.navigateByUrl(body.error_url, { replace: true })
  return { ok: false }
}

// ---- Question banks and the progress row ----------------------------------------

// "已做: done/total" or "开始练习" when the card brings no text of its own.
export function examMenuProgressText(card) {
  const c = isRecord(card) ? card : {}
  if (typeof c.desc === 'string' && c.desc.trim() !== '') return c.desc
  const total = number([c.total_num, c.question_num, c.all_num].find((v) => nonEmpty(v) && number(v) !== 0))
  const done = number(c.do_num)
  return total > 0 ? `已做: ${done}/${total}` : '开始练习'
}

export function libraryCard(card, index) {
  const c = isRecord(card) ? card : {}
  const first = (...values) => values.find(nonEmpty)
  const out = {
    id: first(c.id, c.course_id, index + 1),
    name: text(first(c.name, c.title, '题库练习')),
    desc: examMenuProgressText(c),
    all_num: '',
    button_text: text(first(c.button_text, '开始练习')),
    url: text(first(c.url, c.course_detail_url) ?? ''),
    course_id: first(c.course_id, c.id) ?? '',
  }
  if (c.list !== undefined) out.list = c.list
  return out
}

// a / b × 100 with two decimals; "0.00" when either is not a number or b is 0.
export function percentText(a, b) {
  const x = Number.parseFloat(a)
  const y = Number.parseFloat(b)
  if (!Number.isFinite(x) || !Number.isFinite(y) || y === 0) return '0.00'
  return ((x / y) * 100).toFixed(2)
}

// The second line of a progress row and its right-hand tag.
export function progressRow(item) {
  const r = isRecord(item) ? item : {}
  const showRates = number(r.all_num) > 0
  return {
    counts: `${text(r.do_num)}/${text(r.total_num)}`,
    showRates,
    complete: showRates ? `${percentText(r.all_num, r.total_num)}%` : '',
    accuracy: showRates ? `${percentText(r.right_num, r.all_num)}%` : '',
    lastDone: Boolean(r.show_position_text),
  }
}
