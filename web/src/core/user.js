// The learner's own record and the small functions the mine tab, the profile
// editor and the settings page share: the display profile, the cached user
// record, profile changes, sign-out, the service's mine menus and the
// addresses of the in-app web page.
import { platform } from '../framework/platform/index.js'
import { clientConfig } from './config/service.js'
import { imageAddress } from './config/images.js'
import * as api from './api/user.js'
import { buildUrl, WEBVIEW_ROUTE } from './navigation.js'
import { buildApiCommonPayload, getDeviceSid, setDeviceSid, storageKey } from './session.js'
import { isRecord, nonEmpty } from './values.js'

export const USER_INFO_KEY = () => storageKey('mine_user_info_')
const XCX_CODE_KEY = () => storageKey('xcx_code_')

export const DEFAULT_AVATAR = '/static/images/icon_mine.png'
export const NO_NICKNAME = '暂无名称'
export const NO_VALUE = '--'

// Answers that mean the session is signed out.
export const SIGNED_OUT_CODES = [-100, -200]

// The first of `names` whose value is neither absent nor "", as text.
function firstText(record, names, fallback) {
  for (const name of names) {
    const value = record[name]
    if (nonEmpty(value)) return String(value)
  }
  return fallback
}

const NAME_FIELDS = ['nickname', 'name', 'real_name', 'user_name', 'mobile']
const ID_FIELDS = ['student_id', 'student_no', 'student_number', 'school_no', 'xuehao', 'uid', 'id']
const AVATAR_FIELDS = ['avatar_url', 'avatar_big_url', 'avatar_small_url', 'avatar_100x100_url', 'avatar_60x60_url']

// The profile that pages show, from the service's user record (any shape).
export function normalizeUserProfile(record) {
  const user = isRecord(record) ? record : {}
  const sex = Number(user.sex)
  return {
    raw: user,
    nickname: firstText(user, NAME_FIELDS, NO_NICKNAME),
    studentId: firstText(user, ID_FIELDS, NO_VALUE),
    avatarUrl: firstText(user, AVATAR_FIELDS, DEFAULT_AVATAR),
    mobile: firstText(user, ['mobile'], NO_VALUE),
    sex: nonEmpty(user.sex) && Number.isFinite(sex) ? sex : 0,
    unit: firstText(user, ['unit'], ''),
    school: firstText(user, ['school'], ''),
    department: firstText(user, ['department'], ''),
  }
}

// ---- the cached user record ----

export function getCachedUserInfo() {
  const value = platform.getStorageSync(USER_INFO_KEY())
  return isRecord(value) ? value : {}
}

export function saveCachedUserInfo(record) {
  platform.setStorageSync(USER_INFO_KEY(), isRecord(record) ? record : {})
}

export function clearCachedUserInfo() {
  platform.removeStorageSync(USER_INFO_KEY())
}

export const isEmptyRecord = (record) => !isRecord(record) || Object.keys(record).length === 0

// ---- service calls ----

// An envelope (core/api) that says the session is signed out.
export const isSignedOut = (envelope) => !envelope?.ok && SIGNED_OUT_CODES.includes(envelope?.code)

// The user's details as { ok, userInfo, envelope }; a successful answer also
// refreshes the cache.
export async function fetchProfileDetail() {
  const result = await api.userDetail()
  if (result.ok) saveCachedUserInfo(result.userInfo)
  return result
}

// Both give the answer's envelope.
export const updateUserProfile = (fields) => api.updateProfile(fields)
export const requestLogout = () => api.logout()

// After sign-out: keep the session id the service handed back (if any) and
// forget everything that belonged to the signed-in user.
export function clearLocalSession(sid) {
  if (typeof sid === 'string' && sid !== '') setDeviceSid(sid)
  platform.removeStorageSync(XCX_CODE_KEY())
  clearCachedUserInfo()
}

// ---- addresses ----

export function buildWebviewPageUrl(address) {
  return `${WEBVIEW_ROUTE}?url=${encodeURIComponent(String(address ?? ''))}`
}

// The service's feedback page carries the common parameters unencoded, as
// the service reads them.
export function buildFeedbackUrl() {
  const base = String(clientConfig.root.domain ?? '').replace(/\/+$/, '')
  const payload = buildApiCommonPayload({ sid: getDeviceSid() })
  return buildWebviewPageUrl(buildUrl(`${base}/touch/complaint_suggestions`, payload))
}

// ---- the mine menus ----

function firstTrimmed(record, names) {
  for (const name of names) {
    const value = record[name]
    if (!nonEmpty(value) || typeof value === 'object') continue
    const text = String(value).trim()
    if (text) return text
  }
  return ''
}

export function readMessageFlag(entry) {
  for (const name of ['is_message', 'isMessage', 'message']) {
    const value = entry[name]
    if (!nonEmpty(value)) continue
    if (typeof value === 'boolean') return value
    if (typeof value === 'number') return value === 1
    if (typeof value === 'string') return ['1', 'true', 'yes'].includes(value.trim().toLowerCase())
    return false
  }
  return false
}

// One menu entry as the mine page draws it; null when it has no name or no
// address.
export function normalizeMenuEntry(entry, index, menuName = 'mine_menu') {
  if (!isRecord(entry)) return null
  const name = firstTrimmed(entry, ['name', 'title'])
  const url = firstTrimmed(entry, ['url', 'path'])
  if (!name || !url) return null
  const id = firstTrimmed(entry, ['id', 'key'])
  return {
    id: id || `${menuName || 'mine_menu'}_${index}`,
    name,
    url,
    icon: imageAddress(firstTrimmed(entry, ['icon', 'icon_url', 'iconUrl'])),
    is_message: readMessageFlag(entry),
    raw: entry,
  }
}

export function normalizeMenuList(list, menuName) {
  if (!Array.isArray(list)) return []
  return list.map((entry, index) => normalizeMenuEntry(entry, index, menuName)).filter(Boolean)
}

// The two menus, each entry as the mine page draws it.
export async function fetchMineMenus() {
  const { ok, lists, envelope } = await api.mineMenus()
  return { ok, menus: { menu1: normalizeMenuList(lists.menu1, 'menu1'), menu2: normalizeMenuList(lists.menu2, 'menu2') }, envelope }
}

// ---- sign-in prompts ----

export { LOGIN_PROMPT_TITLE, LONG_LOGIN_PROMPT, SHORT_LOGIN_PROMPT, showLoginPrompt } from './signinPrompt.js'

// Copies a text to the clipboard; false when the platform refused.
export async function copyText(text) {
  try {
    await platform.setClipboardData(String(text))
    return true
  } catch {
    return false
  }
}

// The settings page's version row; "1.0.0" until the version is known.
export function versionRowTitle(version) {
  const name = version?.versionName || '1.0.0'
  const code = Number(version?.versionCode)
  return code > 0 ? `检查更新 (v${name}_${code})` : `检查更新 (v${name})`
}

// ---- the web-site filing number (a setting of the build) ----

const env = import.meta.env ?? {}
export const FILING_REGISTRY_URL = 'https://beian.miit.gov.cn/'

export function filingSettings(source = env) {
  return {
    number: String(source.VITE_KAVIO_FILING_NUMBER ?? '').trim(),
    url: String(source.VITE_KAVIO_FILING_URL ?? '').trim() || FILING_REGISTRY_URL,
  }
}
