// Navigation only: the page routes, the app:// map, the rewriting of web
// links and the page changes. Toasts and dialogs live in ui.js, times in
// time.js, the whole appUtil surface in appUtil.js.
import { navigateBack, navigateTo, redirectTo, reLaunch, switchTab, platform } from '../framework/index.js'
import { clientConfig } from './config/service.js'
import { getDeviceSid } from './session.js'
import { PAGE_TABLE, appLinkMap, namedRoutes, tabRoutes } from './pageTable.js'
import { isRecord, nonEmpty } from './values.js'

// Every map below comes from the rows of the page table.
export const ROUTES = namedRoutes(PAGE_TABLE)
export const TAB_ROUTES = tabRoutes(PAGE_TABLE)
export const urlMap = appLinkMap(PAGE_TABLE)
export const BACK_MARKER = '__BACK__'
export const WEBVIEW_ROUTE = '/pages/webview/index'

const log = (...args) => platform.log('[appUtil]', ...args)

// {path, params}: the part before the first "?" and its name=value pairs,
// values left as they are.
export function parseUrl(address) {
  const text = String(address ?? '')
  const at = text.indexOf('?')
  const path = at >= 0 ? text.slice(0, at) : text
  const params = {}
  if (at >= 0) {
    for (const pair of text.slice(at + 1).split('&')) {
      if (!pair) continue
      const eq = pair.indexOf('=')
      if (eq < 0) params[pair] = ''
      else params[pair.slice(0, eq)] = pair.slice(eq + 1)
    }
  }
  return { path, params }
}

export function buildUrl(path, record) {
  const entries = Object.entries(record || {})
  if (entries.length === 0) return path
  return `${path}?${entries.map(([name, value]) => `${name}=${value}`).join('&')}`
}

export function jsonToQuery(record) {
  if (!isRecord(record)) return ''
  return Object.entries(record)
    .filter(([, value]) => nonEmpty(value))
    .map(([name, value]) => `${name}=${typeof value === 'object' ? JSON.stringify(value) : value}`)
    .join('&')
}

function wholeNumber(value) {
  const n = Number.parseInt(String(value ?? ''), 10)
  return Number.isNaN(n) ? 0 : n
}

function decoded(value) {
  try {
    return decodeURIComponent(String(value ?? ''))
  } catch {
    return String(value ?? '')
  }
}

export function mapAppSchemeToRoute(link) {
  const text = String(link ?? '')
  const at = text.indexOf('?')
  const base = at >= 0 ? text.slice(0, at) : text
  const query = at >= 0 ? text.slice(at + 1) : ''
  const withQuery = (route) => (query ? `${route}${route.includes('?') ? '&' : '?'}${query}` : route)
  const { params } = parseUrl(text)

  if (base === 'app://back') return BACK_MARKER
  if (Object.prototype.hasOwnProperty.call(urlMap, base)) return withQuery(urlMap[base])
  if (base === 'app://user_questions/wrong_collect' || base === 'app://user_questions/new_wrong_collect') {
    const type = wholeNumber(params.type)
    if (type === 1) return withQuery('/pages/collect_questions/index')
    if (type === 3) return withQuery('/pages/notes/index')
    return withQuery('/pages/wrong_questions/index')
  }
  if (base === 'app://user_questions/new_wrong_list') {
    const type = wholeNumber(params.type)
    if (type === 1) return withQuery('/pages/collect_question_list/index')
    if (type === 3) return withQuery('/pages/note_paper_list/index')
    return withQuery('/pages/wrong_paper_list/index')
  }
  if (base === 'app://questions/list') {
    const mode = wholeNumber(params.exam_mode)
    if (mode === 3) return withQuery('/pages/questions_simulated/index')
    if (mode === 5) return withQuery('/pages/questions_explain/index')
    const method = decoded(params.method)
    const paperMethod = method === 'simulated_examination_questions' || method === 'desktop_examination_questions'
    const noChapterList = params.chapter_question_id_list === undefined || params.chapter_question_id_list === ''
    if (paperMethod && wholeNumber(params.type) !== 5 && noChapterList) return withQuery('/pages/questions_explain/index')
    return withQuery('/pages/training_question/index')
  }
  return ''
}

function hasSidParam(address) {
  const query = address.split('#')[0].split('?').slice(1).join('?')
  return query.split('&').some((pair) => pair.split('=')[0] === 'sid')
}

function appendSid(address, sid) {
  const hashAt = address.indexOf('#')
  const main = hashAt >= 0 ? address.slice(0, hashAt) : address
  const fragment = hashAt >= 0 ? address.slice(hashAt) : ''
  return `${main}${main.includes('?') ? '&' : '?'}sid=${encodeURIComponent(sid)}${fragment}`
}

const SERVICE_PATH = /^\/?(touch|m)(\/|\?|#|$)/i
const ABSOLUTE = /^https?:\/\//i

// Service web pages open in the in-app web page with the session id; other
// web addresses open there without it; page addresses stay.
export function rewriteWebLink(address, { domain = clientConfig.root.domain, sid = getDeviceSid() } = {}) {
  let url = String(address ?? '')
  const base = String(domain ?? '').replace(/\/+$/, '')
  const plainBase = base.replace(/^https:\/\//i, 'http://')
  const bases = base ? [base, plainBase] : []
  for (const b of bases) {
    if (url.startsWith(`${b}touch`) || url.startsWith(`${b}m`)) {
      url = `${b}/${url.slice(b.length)}`
      break
    }
  }
  const onService = (candidate) => bases.some((b) => candidate.startsWith(`${b}/`))
  const toWebview = (target, withSid) => {
    const final = withSid && sid && !hasSidParam(target) ? appendSid(target, sid) : target
    return `${WEBVIEW_ROUTE}?url=${encodeURIComponent(final)}`
  }
  const isAbsolute = ABSOLUTE.test(url)
  const pathPart = isAbsolute ? url.replace(/^https?:\/\/[^/?#]*/i, '') : url
  const serviceLink = SERVICE_PATH.test(pathPart)

  const schemeMatch = /^urls?:\/\//i.exec(url)
  if (schemeMatch) {
    const rest = url.slice(schemeMatch[0].length)
    const target = ABSOLUTE.test(rest) ? rest : `${base}/${rest.replace(/^\/+/, '')}`
    // the session id goes only to the service's own origin
    return toWebview(target, onService(target))
  }
  if (!isAbsolute && serviceLink && base) return toWebview(`${base}/${url.replace(/^\/+/, '')}`, true)
  if (isAbsolute && serviceLink && onService(url)) return toWebview(url, true)
  if (isAbsolute) return toWebview(url, false)
  return url
}

export function openPageRoute(address, replace = false) {
  const path = `/${String(address).split('?')[0].replace(/^\/+/, '')}`
  let op
  if (TAB_ROUTES.includes(path)) op = switchTab({ url: path })
  else if (replace) op = redirectTo({ url: address })
  else op = navigateTo({ url: address })
  return op.then(
    (result) => {
      log('open page ok', address)
      return result
    },
    (error) => {
      log('open page failed', address, error)
      return error
    },
  )
}

export function navigateByUrl(link, { replace = false } = {}) {
  if (typeof link !== 'string' || !link.trim()) return false
  let address = link.trim()
  if (address.startsWith('app://')) {
    address = mapAppSchemeToRoute(address)
    if (!address.trim()) return false
  }
  if (address === BACK_MARKER) {
    navigateBack().catch((error) => log('back failed', error))
    return true
  }
  openPageRoute(rewriteWebLink(address), replace)
  return true
}

export function getLoginUrl(target) {
  const text = String(target ?? '').trim() || ROUTES.HOME
  return `${ROUTES.LOGIN}?url=${encodeURIComponent(text)}`
}

export function goLogin(target) {
  return reLaunch({ url: getLoginUrl(target) }).catch((error) => log('goLogin failed', error))
}

export function goHomeTab() {
  return switchTab({ url: ROUTES.HOME }).catch((error) => log('goHomeTab failed', error))
}

export function goMineTab() {
  return switchTab({ url: ROUTES.MINE }).catch((error) => log('goMineTab failed', error))
}

export function normalizePageRouteOptions(record) {
  const out = {}
  for (const [name, value] of Object.entries(record || {})) {
    if (Array.isArray(value)) {
      const nonBlank = value
        .filter((item) => item !== undefined && item !== null)
        .map((item) => String(item).trim())
        .filter(Boolean)
      if (nonBlank.length > 1 && nonBlank.every((item) => item === nonBlank[0])) out[name] = nonBlank[0]
      else if (value.length === 1) out[name] = value[0]
      else out[name] = value
    } else if (typeof value === 'string') {
      if (/^\s*[{[]/.test(value) || !value.includes(',')) {
        out[name] = value
      } else {
        const parts = value
          .split(',')
          .map((part) => part.trim())
          .filter(Boolean)
        out[name] = parts.length > 0 && parts.every((part) => part === parts[0]) ? parts[0] : value
      }
    } else {
      out[name] = value
    }
  }
  return out
}
