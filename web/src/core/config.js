import { platform } from '../framework/platform/index.js'

export const RELAY_ORIGIN = 'http://127.0.0.1:27777'
const RELAY_WXCX = `${RELAY_ORIGIN}/wxcx/`
const RELAY_API = `${RELAY_ORIGIN}/api/`
const RELAY_IMAGE = `${RELAY_ORIGIN}/`
const RELAY_IMAGE_ROUTE = `${RELAY_ORIGIN}/proxy/image?url=`

// Same-origin paths that the development server forwards to the service.
export const DEV_PROXY_WXCX = '/wxcx/'
export const DEV_PROXY_API = '/api/'

export const VERSION_NAME = '1.2.0'
export const VERSION_CODE = 3
export const REQUEST_TIMEOUT_MS = 60000

function withSlash(origin) {
  const text = String(origin || '').trim()
  return text.endsWith('/') ? text : `${text}/`
}

export const SERVICE_ORIGIN = withSlash(import.meta.env?.VITE_KAVIO_SERVICE_ORIGIN || 'http://127.0.0.1:8720')

// Where the page runs: `location` gives hostname and protocol, `globals` the
// window (for the bridge objects).
export function detectHost({ hostname = '', protocol = '' } = {}, globals = {}) {
  const isLocalDevHost =
    hostname === 'localhost' || hostname === '127.0.0.1' || /^192\.168\.\d+\.\d+$/.test(hostname)
  const isDesktopHost =
    hostname === 'shell.localhost' ||
    protocol === 'shell:' ||
    globals.__SHELL__ !== undefined ||
    globals.__SHELL_INTERNALS__ !== undefined
  return { isDesktopHost, isLocalDevHost }
}

// Builds the configuration record for a page at `location`.
export function buildClientConfig(location = {}, globals = {}, serviceOrigin = SERVICE_ORIGIN) {
  const origin = withSlash(serviceOrigin)
  const host = detectHost(location, globals)
  const root = {
    domain: origin,
    path: `${origin}wxcx/`,
    api_path: `${origin}api/`,
    image: origin,
    des_key: '',
  }
  if (host.isDesktopHost) {
    root.path = RELAY_WXCX
    root.api_path = RELAY_API
    root.image = RELAY_IMAGE
  } else if (host.isLocalDevHost) {
    root.path = DEV_PROXY_WXCX
    root.api_path = DEV_PROXY_API
  }
  const config = {
    root,
    debug: 0,
    code: 'kavio',
    pf: 'windows',
    an: '4.0',
    name: 'Kavio',
    app: 1,
    type: 4,
    requestHeaders: { Country: '4' },
    weixinOauth: {},
  }
  return { config, ...host }
}

const pageWindow = typeof window !== 'undefined' ? window : undefined
const built = buildClientConfig(pageWindow?.location ?? {}, pageWindow ?? {})

export const clientConfig = built.config
export const isDesktopHost = built.isDesktopHost
export const isLocalDevHost = built.isLocalDevHost

// The host's command function, or null outside the desktop host.
export function getHostInvoke(win = pageWindow) {
  if (!win) return null
  const candidates = [win.__SHELL__?.core?.invoke, win.__SHELL__?.shell?.invoke, win.__SHELL_INTERNALS__?.invoke]
  const found = candidates.find((fn) => typeof fn === 'function')
  return found ?? null
}

const KEY_FIELDS = ['key', 'des_key', 'desKey', 'encrypted_key', 'encryptedKey']

export function readKeyAnswer(answer) {
  if (typeof answer === 'string') return answer.trim()
  if (answer && typeof answer === 'object') {
    for (const field of KEY_FIELDS) {
      const value = answer[field]
      if (value !== undefined && value !== null && String(value).trim() !== '') return String(value).trim()
    }
  }
  return ''
}

// The response key from the host, asked for once per page and shared by every
// caller that needs it while the request is pending.
export function createKeyStore({ config = clientConfig, getInvoke = () => getHostInvoke(), warn = platform.warn } = {}) {
  let cached = ''
  let pending = null

  const configured = () => config.root.des_key || ''

  function currentDesKey() {
    return cached || configured() || ''
  }

  function loadDesKey() {
    if (cached) return Promise.resolve(cached)
    const invoke = getInvoke()
    if (!invoke) return Promise.resolve(configured())
    if (pending) return pending
    pending = (async () => {
      try {
        const key = readKeyAnswer(await invoke('get_encrypted_key'))
        if (!key) return configured()
        cached = key
        config.root.des_key = key
        return key
      } catch (error) {
        warn('get_encrypted_key failed', error)
        return configured()
      } finally {
        pending = null
      }
    })()
    return pending
  }

  return { loadDesKey, currentDesKey }
}

const keyStore = createKeyStore()
export const loadDesKey = () => keyStore.loadDesKey()
export const currentDesKey = () => keyStore.currentDesKey()

// Opens an address outside the client: the user's browser inside the host,
// a new window elsewhere.
export async function openExternalUrl(url, { getInvoke = () => getHostInvoke(), openWindow = platform.openWindow } = {}) {
  const address = String(url ?? '').trim()
  if (!address) return false
  const invoke = getInvoke()
  if (invoke) {
    await invoke('open_external_url', { url: address })
    return true
  }
  openWindow(address)
  return true
}

// The desktop's about dialog, from the host; false where there is none (a
// browser, an older host), so the caller can do what it did before.
export async function showAbout({ getInvoke = () => getHostInvoke() } = {}) {
  const invoke = getInvoke()
  if (!invoke) return false
  return invoke('show_about').then(() => true, () => false)
}

export function compareVersions(a, b) {
  const left = String(a ?? '').split('.')
  const right = String(b ?? '').split('.')
  const length = Math.max(left.length, right.length)
  for (let i = 0; i < length; i += 1) {
    const x = Number(left[i]) || 0
    const y = Number(right[i]) || 0
    if (x > y) return 1
    if (x < y) return -1
  }
  return 0
}

function readStoredVersion(stored) {
  if (stored && typeof stored === 'object') return stored
  if (typeof stored === 'string' && stored.trim()) {
    try {
      const parsed = JSON.parse(stored)
      return parsed && typeof parsed === 'object' ? parsed : null
    } catch {
      return null
    }
  }
  return null
}

function platformName(info) {
  const text = String(info?.osName || info?.platform || '').toLowerCase()
  if (!text) return 'unknown'
  if (text.includes('ios')) return 'ios'
  if (text.includes('android')) return 'android'
  return text
}

export function getVersionInfo({
  versionName = VERSION_NAME,
  versionCode = VERSION_CODE,
  storage = platform,
  systemInfo,
} = {}) {
  let info = systemInfo
  if (info === undefined) {
    try {
      info = platform.getSystemInfoSync()
    } catch {
      info = {}
    }
  }
  const baseName = versionName || '1.0.0'
  const baseCode = Number(versionCode) > 0 ? Number(versionCode) : 100
  const record = {
    versionName: baseName,
    versionCode: baseCode,
    innerVersion: '1.0.0',
    appId: '__KAVIO__',
    platform: platformName(info),
    nativeVersionName: baseName,
    nativeVersionCode: baseCode,
    widgetVersionName: '',
    widgetVersionCode: 0,
  }
  const stored = readStoredVersion(storage.getStorageSync(`runtime_version_info_${clientConfig.debug}`))
  if (stored) {
    const widgetName = String(stored.widgetVersionName ?? stored.versionName ?? '')
    const widgetCode = Number(stored.widgetVersionCode ?? stored.versionCode) || 0
    record.widgetVersionName = widgetName
    record.widgetVersionCode = widgetCode
    if (widgetCode > baseCode) {
      record.versionCode = widgetCode
      if (widgetName) record.versionName = widgetName
    } else if (widgetName && compareVersions(widgetName, baseName) > 0) {
      record.versionName = widgetName
    }
  }
  return record
}

export async function refreshVersionInfo() {
  return getVersionInfo()
}

const isLoopbackHttp = (url) => /^http:\/\/(127\.0\.0\.1|localhost)(?=[:/?#]|$)/i.test(url)

// The address under which an image is loaded.
export function setImageUrl(url, base = clientConfig.root.image) {
  const address = String(url ?? '').trim()
  if (!address) return ''
  if (/^https?:\/\//i.test(address) && !address.includes('127.0.0.1') && !address.includes('localhost')) {
    // the relay accepts only a lower-case "http://" in front; the scheme
    // itself is case-insensitive, so "HTTP://" and "Https://" are written anew
    return RELAY_IMAGE_ROUTE + encodeURIComponent(address.replace(/^https?:\/\//i, 'http://'))
  }
  if (/^(data|blob|file|wxfile):/i.test(address)) return address
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address)
  if (scheme && !/^https?$/i.test(scheme[1])) return address
  if (/^https:\/\//i.test(address)) return address
  if (/^http:\/\//i.test(address)) return isLoopbackHttp(address) ? address : address.replace(/^http:\/\//i, 'https://')
  if (address.startsWith('//')) return `https:${address}`
  const trimmedBase = String(base ?? '').replace(/\/+$/, '')
  if (!trimmedBase) return address
  const useBase = /^http:\/\//i.test(trimmedBase) && !isLoopbackHttp(trimmedBase)
    ? trimmedBase.replace(/^http:\/\//i, 'https://')
    : trimmedBase
  if (address.startsWith('/')) return useBase + address
  return `${useBase}/${address.replace(/^\.\//, '').replace(/^\//, '')}`
}

// An image tag, its quoted attribute values read whole (a ">" inside one
// does not end the tag), and one attribute inside it.
const IMG_TAG = /<img\b((?:[^>"']|"[^"]*"|'[^']*')*)>/gi
const ATTRIBUTE = /(\s+)([^\s"'>/=]+)(?:(\s*=\s*)("[^"]*"|'[^']*'|[^\s"'>]+))?/g

// Prepares every image tag of rich text: relayed source, a class, lazy
// loading and asynchronous decoding. Attributes are walked one by one, so
// that text inside another attribute's value is never taken for one.
export function addClassToImgTags(html, className = 'rich-img') {
  if (html === undefined || html === null || html === '') return ''
  return String(html).replace(IMG_TAG, (whole, attrsText) => {
    const selfClosed = /\/\s*$/.test(attrsText)
    const names = new Set()
    let attrs = attrsText.replace(/\s*\/\s*$/, '').replace(ATTRIBUTE, (match, lead, name, eq, value) => {
      const lower = name.toLowerCase()
      const first = !names.has(lower)
      names.add(lower)
      const quote = value && (value[0] === '"' || value[0] === "'") ? value[0] : ''
      if (!first || !quote) return match
      const inner = value.slice(1, -1)
      if (lower === 'src') return `${lead}${name}${eq}${quote}${setImageUrl(inner) || inner}${quote}`
      if (lower === 'class') {
        names.add('quoted class')
        if (inner.split(/\s+/).includes(className)) return match
        return `${lead}${name}${eq}${quote}${inner.trim() ? `${inner} ${className}` : className}${quote}`
      }
      return match
    })
    if (!names.has('quoted class')) attrs += ` class="${className}"`
    if (!names.has('loading')) attrs += ' loading="lazy"'
    if (!names.has('decoding')) attrs += ' decoding="async"'
    return `<img${attrs}${selfClosed ? ' />' : '>'}`
  })
}

const STANDBY_GLOBAL = { navHeight: 64, navTop: 44, windowHeight: 667, rate: 1, is_high_version: true }

// Layout values from the window information (and the navigation-button
// rectangle, which the desktop does not have).
export function computeLayoutValues(windowInfo, buttonRect = null) {
  const info = { statusBarHeight: 20, windowWidth: 375, windowHeight: 667 }
  for (const key of Object.keys(info)) {
    if (windowInfo && windowInfo[key] !== undefined && windowInfo[key] !== null) info[key] = Number(windowInfo[key])
  }
  const status = info.statusBarHeight
  const buttonTop = (status === 0 ? 20 : status) + 24
  const buttonHeight = buttonRect?.height ?? 32
  const navTop = buttonRect?.top ?? buttonTop
  return {
    navTop,
    navHeight: status + buttonHeight + 2 * (navTop - status),
    rate: info.windowWidth / 375,
    windowHeight: info.windowHeight,
  }
}

export const globalData = { ...STANDBY_GLOBAL }
let launched = false

export function applyLayoutValues(readWindowInfo = platform.getWindowInfo) {
  let values
  try {
    values = computeLayoutValues(readWindowInfo(), null)
  } catch (error) {
    platform.warn('applyStatusHeight failed', error)
    values = { navHeight: 64, navTop: 44, rate: 1, windowHeight: 667 }
  }
  Object.assign(globalData, values)
  launched = true
  return globalData
}

// The app record for pages; before launch a stand-by record.
export function getAppGlobalData() {
  return launched ? globalData : { ...STANDBY_GLOBAL }
}

// The app record as pages ask for it (`getApp().globalData`).
export function getApp() {
  return { globalData: getAppGlobalData() }
}

export const DESKTOP_MIN_WIDTH = 960

// The window width for the desktop layout rule: window width, else screen
// width, else 0.
export function readWindowWidth(readWindowInfo = platform.getWindowInfo) {
  try {
    const info = readWindowInfo()
    return Number(info.windowWidth) || Number(info.screenWidth) || 0
  } catch {
    return 0
  }
}

export function isDesktopWidth(width) {
  return Number(width) >= DESKTOP_MIN_WIDTH
}

// Fields a page keeps for the desktop layout rule; pages call it on load and
// on every resize.
export function desktopLayoutFields(readWindowInfo = platform.getWindowInfo) {
  const width = readWindowWidth(readWindowInfo)
  return { window_width: width, is_desktop_app: isDesktopWidth(width) }
}
