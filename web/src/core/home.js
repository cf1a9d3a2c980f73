// The home tab's rules: the locally kept copy of the learner's current
// examination, the home record made from each home answer, the recommended
// product's count-down, the question-bank cards, the update offer and the
// daily-exercise course choice. Pure functions over plain records, so they are
// tested without a page.
import { platform } from '../framework/platform/index.js'
import { compareVersions } from './config/version.js'
import { storageKey } from './session.js'
import { ROUTES } from './navigation.js'
import { showLoginPrompt } from './signinPrompt.js'
import { bodyCode, followedByRequestLayer } from './api/call.js'
import { isRecord, nonEmpty, number, text } from './values.js'

export const HOME_PLACEHOLDER_NAME = '请选择考试'
export const CATEGORY_ROUTE = '/pages/category/index'
export const DEFAULT_UPDATE_TITLE = '发现新版本'
export const DEFAULT_UPDATE_CONTENT = '发现新版本，请更新后继续使用。'

export const MIRROR_KEYS = {
  id: () => storageKey('current_examination_id_'),
  name: () => storageKey('current_examination_name_'),
}

// ---- Mirror of the current examination -----------------------------------

export function readMirror(storage = platform) {
  const id = Number(storage.getStorageSync(MIRROR_KEYS.id()))
  const name = storage.getStorageSync(MIRROR_KEYS.name())
  return { id: Number.isFinite(id) && id > 0 ? id : 0, name: typeof name === 'string' ? name.trim() : '' }
}

// Writes what is usable: an id above 0, a name not blank after trimming.
export function writeMirror(id, name, storage = platform) {
  const n = Number(id)
  if (Number.isFinite(n) && n > 0) storage.setStorageSync(MIRROR_KEYS.id(), n)
  const trimmed = text(name).trim()
  if (trimmed) storage.setStorageSync(MIRROR_KEYS.name(), trimmed)
}

// ---- Home record ----------------------------------------------------------

export function emptyHomeRecord() {
  return { current_examination: { id: 0, name: HOME_PLACEHOLDER_NAME }, question_recommends: [], error_questions: [], recommend: null }
}

function asList(value) {
  return Array.isArray(value) ? value : []
}

function entryId(entry, index) {
  return nonEmpty(entry?.id) ? entry.id : index + 1
}

export function activityEntry(entry, index) {
  const e = isRecord(entry) ? entry : {}
  return {
    id: entryId(e, index),
    name: text(e.name),
    desc: text(e.desc),
    icon_url: text(e.icon_url),
    url: text(e.url),
    tag_icon_url: text(e.tag_icon_url),
  }
}

export function quickEntry(entry, index) {
  const e = isRecord(entry) ? entry : {}
  return { id: entryId(e, index), name: text(e.name), icon_url: text(e.icon_url), url: text(e.url) }
}

// hh:mm:ss from a duration in milliseconds or, for large values,
// microseconds; hours are not wrapped at a day.
export function countdownText(value) {
  const t = Number(value)
  if (!Number.isFinite(t) || t <= 0) return ''
  const seconds = Math.floor(t > 1e9 ? t / 1e6 : t / 1e3)
  const two = (n) => String(n).padStart(2, '0')
  return [Math.floor(seconds / 3600), Math.floor((seconds % 3600) / 60), seconds % 60].map(two).join(':')
}

export function recommendedProduct(value) {
  if (!isRecord(value) || !text(value.name)) return null
  const product = {
    name: text(value.name),
    cover_image_small_url: text(value.cover_image_small_url),
    amount: text(value.amount),
    market_amount: text(value.market_amount),
    buy_num: text(value.buy_num),
    url: text(value.url),
    is_vip: number(value.is_vip),
    bnt_txt: text(value.bnt_txt),
    question_num: number(value.question_num),
    do_all_num: number(value.do_all_num),
    accuracy: text(value.accuracy),
    discount_micro_second: number(value.discount_micro_second),
  }
  product.discount_countdown = countdownText(product.discount_micro_second)
  return product
}

// The record shown on home, and what the mirror becomes. `mirror` is what
// was stored before the answer.
export function buildHomeRecord(body, mirror = { id: 0, name: '' }) {
  const b = isRecord(body) ? body : {}
  const raw = b.current_examination_id
  const asNumber = typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : typeof raw === 'number' ? raw : NaN
  const id = Number.isFinite(asNumber) ? asNumber : number(mirror.id)
  const name = [b.current_examination_name, b.examination_name, mirror.name].map(text).find((v) => v.trim() !== '') || HOME_PLACEHOLDER_NAME
  return {
    current_examination: { id, name },
    question_recommends: asList(b.question_recommends).map(activityEntry),
    error_questions: asList(b.question_type_list).map(quickEntry),
    recommend: recommendedProduct(b.recommend),
  }
}

// The answer (its envelope body) asks the learner to choose an examination
// or to sign in. The question-bank page does not read `need_auth`.
export function isChoiceDemand(body, { needAuth = true } = {}) {
  const b = isRecord(body) ? body : {}
  const code = bodyCode(b)
  return code === -99 || code === -100 || code === -200 || (needAuth && Number(b.need_auth) === 1) || text(b.error_url).includes(CATEGORY_ROUTE)
}

// The request layer itself follows an address that comes with -99 or -100;
// the page follows the other demands.
export function followChoiceDemand(body, reLaunchTo) {
  const url = typeof body?.error_url === 'string' ? body.error_url.trim() : ''
  if (url) return followedByRequestLayer(body) ? { handled: true } : { replace: url }
  return { reLaunch: reLaunchTo }
}

// Activity entries in rows of two; with an odd count the first entry has a
// row of its own.
export function activityRows(entries) {
  const list = asList(entries)
  const rows = []
  let start = 0
  if (list.length % 2 === 1) {
    rows.push({ wide: true, entries: [list[0]] })
    start = 1
  }
  for (let i = start; i < list.length; i += 2) rows.push({ wide: false, entries: list.slice(i, i + 2) })
  return rows
}

// ---- Question bank cards ----------------------------------------------------

export function homeExamMenuCard(card, index) {
  const c = isRecord(card) ? card : {}
  const first = (...values) => values.find(nonEmpty)
  return {
    id: first(c.id, c.course_id, index + 1),
    name: text(first(c.name, c.title, '题库练习')),
    desc: typeof c.desc === 'string' ? c.desc : '',
    button_text: text(first(c.button_text, '开始练习')),
    url: text(first(c.url, c.course_detail_url) ?? ''),
    course_id: first(c.course_id, c.id) ?? '',
    list: Array.isArray(c.list) ? c.list : [],
  }
}

// The address a question-bank entry opens: a section's own address; for a
// card, its address or else the course detail of its course.
export function examMenuTarget(card, section = null) {
  if (section) return text(section.chapter_point_url)
  if (text(card?.url)) return text(card.url)
  if (nonEmpty(card?.course_id)) return `app://courses/detail?course_id=${card.course_id}`
  return ''
}

// ---- Update offer ----------------------------------------------------------

export function hiddenUpdatePopup() {
  return { show: false, forceUpdate: false, title: DEFAULT_UPDATE_TITLE, content: '', contentLines: [], versionName: '', versionCode: 0, url: '' }
}

const truthy = (value) => value === true || value === 1 || value === '1' || value === 'true'

function firstPresent(record, names) {
  for (const name of names) if (nonEmpty(record[name])) return record[name]
  return undefined
}

// What the update answer (its envelope) tells the client: {expired, sid} when the session
// has run out, else {offer} (null when nothing is offered). `version` is the
// client's record ({versionName, versionCode}).
export function decideUpdate({ ok, answer: m }, version) {
  // the update answer reads its fields from `data` when that holds any,
  // else from the top level
  const inner = isRecord(m.data) ? m.data : {}
  if (truthy(m.is_expired) || Number(m.is_expired) === 1 || Number(inner.is_expired) === 1) {
    const sid = text(m.sid) || text(inner.sid)
    return { expired: true, sid, offer: null }
  }
  const none = { expired: false, sid: '', offer: null }
  if (!ok) return none
  const d = Object.keys(inner).length > 0 ? inner : m
  const clientCode = number(version?.versionCode)
  const clientName = text(version?.versionName)
  const name = text(firstPresent(d, ['version_name', 'latest_version_name', 'ver', 'version']) ?? '')
  const code = number(firstPresent(d, ['version_code', 'latest_version_code', 'verc']))
  const minCode = number(firstPresent(d, ['min_support_version_code', 'min_version_code']))
  const flag = firstPresent(d, ['has_update', 'need_update', 'is_update', 'need_upgrade', 'update'])
  const hasUpdate = truthy(flag) || (code > 0 && code > clientCode) || (name !== '' && compareVersions(name, clientName) > 0)
  if (!hasUpdate) return none
  const force = truthy(firstPresent(d, ['force_update', 'is_force', 'force'])) || (minCode > 0 && clientCode > 0 && clientCode < minCode)
  let content = firstPresent(d, ['content', 'update_content', 'description', 'desc'])
  if (Array.isArray(content)) content = content.map(text).join('\n')
  content = text(content)
  if (!content) content = DEFAULT_UPDATE_CONTENT
  const contentLines = content
    .split('\n')
    .map((line) => line.replace(/\r$/, ''))
    .filter((line) => line.trim() !== '')
  const url = text(
    firstPresent(d, ['store_url', 'app_store_url', 'ios_store_url', 'web_url']) ??
      firstPresent(d, ['download_url', 'package_url', 'apk_url', 'wgt_url', 'url']) ??
      '',
  )
  const title = text(firstPresent(d, ['title', 'update_title']) ?? DEFAULT_UPDATE_TITLE)
  return {
    expired: false,
    sid: '',
    offer: { show: true, forceUpdate: force, title, content, contentLines, versionName: name, versionCode: code, url },
  }
}

// Parameters of the update check for the client's version record.
export function updateCheckParams(version, config) {
  const name = text(version?.versionName) || '1.0.0'
  const code = number(version?.versionCode)
  return { pf: config.pf, ver: name, version_name: name, verc: code, version_code: code, code: config.code }
}

// ---- Daily exercise courses ------------------------------------------------

// Ticks all (mode 1), clears all (mode 2) or keeps the ticks, then counts.
export function recountCourses(courses, mode = 0) {
  const list = asList(courses).map((course) => ({
    ...course,
    checked: mode === 1 ? true : mode === 2 ? false : Boolean(course.checked) && course.checked !== '0',
  }))
  const ticked = list.filter((course) => course.checked)
  return {
    chapter_menus: list,
    sum: ticked.reduce((total, course) => total + number(course.question_num), 0),
    check_course_ids: ticked.map((course) => course.id),
  }
}

// "全部": tick all unless all are ticked already.
export function toggleAllMode(courses) {
  const list = asList(courses)
  return list.filter((course) => course.checked).length !== list.length ? 1 : 2
}

// Every id followed by a comma, the form the service reads.
export function courseIdsText(ids) {
  return asList(ids)
    .map((id) => `${id},`)
    .join('')
}

// ---- The sign-in dialog of entries that need an account --------------------------

// The long prompt; "立即登录" opens sign-in and comes back to the home tab.
export const askToSignIn = () => showLoginPrompt('long', ROUTES.HOME)
