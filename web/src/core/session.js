import MD5 from 'crypto-js/md5.js'
import { platform } from '../framework/platform/index.js'
import { clientConfig } from './config/service.js'
import { getVersionInfo } from './config/version.js'

// Storage keys end in the configuration's `debug` number ("device_sid_0").
export function storageKey(name) {
  return `${name}${clientConfig.debug}`
}

export const KEYS = {
  deviceSid: () => storageKey('device_sid_'),
  deviceSeed: () => storageKey('device_no_'),
  fr: () => storageKey('fr'),
  shareHistoryId: () => storageKey('share_history_id'),
}

// The check value of the device number is taken modulo this number; the
// service checks it with the same value.
export const DEVICE_CHECK_MODULUS = 251
const SEED_ALPHABET = 'abcdef0123456789'
const SEED_LENGTH = 32
const DEFAULT_FR = 'market_appstore_02'

export function getDeviceSid(storage = platform) {
  const value = storage.getStorageSync(KEYS.deviceSid())
  return typeof value === 'string' ? value : ''
}

// Who must know at once when the session changes (a sign-in, a sign-out,
// an expiry the service reports with a new id): the study journal, whose
// waiting answers belong to one account and leave only with its session.
const sessionListeners = new Set()
export function onSessionChange(listener) {
  sessionListeners.add(listener)
  return () => sessionListeners.delete(listener)
}
function changed(before, storage) {
  const after = getDeviceSid(storage)
  if (after === before) return
  for (const listener of sessionListeners) {
    try {
      listener(after, before)
    } catch (error) {
      platform.warn('[session] listener', error)
    }
  }
}

export function setDeviceSid(sid, storage = platform) {
  if (sid === undefined || sid === null || sid === '') return
  const before = getDeviceSid(storage)
  storage.setStorageSync(KEYS.deviceSid(), String(sid))
  changed(before, storage)
}

export function clearDeviceSid(storage = platform) {
  const before = getDeviceSid(storage)
  storage.removeStorageSync(KEYS.deviceSid())
  changed(before, storage)
}

// A signed-in session id starts with "s" once any leading digits are removed.
export function isSignedInSid(sid) {
  return typeof sid === 'string' && sid.replace(/^\d+/, '').startsWith('s')
}

export function isLogin(storage = platform) {
  return isSignedInSid(getDeviceSid(storage))
}

function randomSeed() {
  const bytes = new Uint8Array(SEED_LENGTH)
  globalThis.crypto.getRandomValues(bytes)
  return Array.from(bytes, (b) => SEED_ALPHABET[b % SEED_ALPHABET.length]).join('')
}

// MD5 hex of the seed followed by two hex digits of a check value.
export function deviceNumberFromSeed(seed) {
  const digest = MD5(seed).toString()
  let sum = 0
  for (let i = 0; i < digest.length; i += 1) sum += digest.charCodeAt(i)
  return digest + (sum % DEVICE_CHECK_MODULUS).toString(16).padStart(2, '0')
}

// The seed is made once, on first use, and kept for good.
export function getDeviceSeed(storage = platform, makeSeed = randomSeed) {
  const stored = storage.getStorageSync(KEYS.deviceSeed())
  if (typeof stored === 'string' && stored !== '') return stored
  const seed = makeSeed()
  storage.setStorageSync(KEYS.deviceSeed(), seed)
  return seed
}

export function getDeviceNo(storage = platform) {
  return deviceNumberFromSeed(getDeviceSeed(storage))
}

function storedText(storage, key) {
  const value = storage.getStorageSync(key)
  return typeof value === 'string' ? value.trim() : value === undefined || value === null ? '' : String(value)
}

// The parameters every app-API call carries, in the service's order, with
// the caller's fields on top; `sid` only when there is one.
export function buildApiCommonPayload(extra = {}, { storage = platform, now = () => platform.now() } = {}) {
  let info
  try {
    info = platform.getSystemInfoSync() || {}
  } catch {
    info = {}
  }
  const version = getVersionInfo({ storage })
  const payload = {
    code: clientConfig.code,
    dno: getDeviceNo(storage),
    man: info.brand ? String(info.brand) : '',
    mod: info.model ? String(info.model) : '',
    an: clientConfig.an,
    h: '',
    fr: storedText(storage, KEYS.fr()) || DEFAULT_FR,
    pf: clientConfig.pf,
    pf_ver: info.system ? String(info.system) : '',
    verc: version.versionCode,
    ver: version.versionName,
    ts: Math.floor(now() / 1000),
    net: 'unknown',
    is_tablet: 0,
    ...extra,
  }
  if (payload.sid === undefined || payload.sid === null || payload.sid === '') delete payload.sid
  return payload
}

// The call's own headers, then the configured ones; never a User-Agent.
export function buildRequestHeaders(own = {}) {
  const headers = { ...own, ...clientConfig.requestHeaders }
  delete headers['User-Agent']
  delete headers['user-agent']
  return headers
}

export function getStoredAttribution(storage = platform) {
  return {
    fr: storedText(storage, KEYS.fr()),
    share_history_id: storedText(storage, KEYS.shareHistoryId()),
  }
}

// Attribution carried by a page's query: `fr` and `share_history_id`, each
// stored when it is a text that is not blank.
export function updateShareId(query, storage = platform) {
  const fr = query?.fr
  const share = query?.share_history_id
  if (typeof fr === 'string' && fr.trim()) storage.setStorageSync(KEYS.fr(), fr)
  if (typeof share === 'string' && share.trim()) storage.setStorageSync(KEYS.shareHistoryId(), share)
}
