import { platform } from '../framework/platform/index.js'
import { clientConfig, REQUEST_TIMEOUT_MS } from './config/service.js'
import { currentDesKey, loadDesKey } from './config/key.js'
import { getVersionInfo } from './config/version.js'
import { desEcbDecryptBase64 } from './crypto.js'
import { buildApiCommonPayload, buildRequestHeaders, getDeviceSid, getStoredAttribution, setDeviceSid } from './session.js'
import { navigateByUrl } from './navigation.js'
import { envelopeBody, readCode } from './envelope.js'
import { isBlank } from './values.js'

export const TRANSPORT_FAILURE_TEXT = '网络请求失败，请稍后重试'
export const ERROR_JUMP_DELAY_MS = 100

const JSON_HEADERS = { 'Content-Type': 'application/json', 'Cache-Control': 'max-age = 3600', Pragma: 'max-age = 3600' }
const FORM_HEADERS = { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' }

function addAttribution(params, storage) {
  const stored = getStoredAttribution(storage)
  if (isBlank(params.share_history_id) && stored.share_history_id) params.share_history_id = stored.share_history_id
  if (isBlank(params.fr) && stored.fr) params.fr = stored.fr
  return params
}

// Parameters of the mini-program API.
export function withSessionParams(params = {}, { storage = platform } = {}) {
  const out = { ...(params || {}) }
  const version = getVersionInfo({ storage })
  if (isBlank(out.version_code)) out.version_code = version.versionCode
  if (isBlank(out.version_name)) out.version_name = version.versionName
  if (isBlank(out.sid)) out.sid = getDeviceSid(storage)
  if (isBlank(out.sid)) delete out.sid
  addAttribution(out, storage)
  out.code = clientConfig.code
  out.pf = clientConfig.pf
  out.an = clientConfig.an
  return out
}

// Parameters of the app API: the common payload, the session id (the
// caller's when it brings one), the caller's fields, then attribution.
export function withApiParams(params = {}, { storage = platform } = {}) {
  const own = { ...(params || {}) }
  const sid = Object.prototype.hasOwnProperty.call(own, 'sid') ? own.sid : getDeviceSid(storage)
  return addAttribution(buildApiCommonPayload({ ...own, sid }, { storage }), storage)
}

export function buildApiUrl(path) {
  const text = String(path ?? '')
  if (/^https?:\/\//i.test(text)) return text
  const base = String(clientConfig.root.api_path).replace(/\/+$/, '')
  return `${base}/${text.replace(/^\/+/, '').replace(/^api\//, '')}`
}

function isJsonContainer(value) {
  return value !== null && typeof value === 'object'
}

// Turns a received body into the service's record: plain JSON as it is, or
// Base64 DES cipher text (also inside a JSON string) decoded with the first
// key that yields a JSON object or list.
export async function decodeResponseBody(body, { keys = { loadDesKey, currentDesKey }, log = platform.log } = {}) {
  if (body === undefined || body === null || body === '' || typeof body !== 'string') return body
  const text = body.trim()
  if (!text) return {}
  let parsed
  try {
    parsed = JSON.parse(text)
    if (isJsonContainer(parsed)) {
      log('response1: ', parsed)
      return parsed
    }
  } catch {
    parsed = undefined
  }
  const cipherTexts = [text]
  if (typeof parsed === 'string') cipherTexts.push(parsed.trim())
  const keyList = []
  for (const key of [await keys.loadDesKey(), keys.currentDesKey(), clientConfig.root.des_key]) {
    if (key && !keyList.includes(key)) keyList.push(key)
  }
  for (const cipherText of cipherTexts) {
    for (const key of keyList) {
      const plain = desEcbDecryptBase64(cipherText, key)
      if (!plain) continue
      try {
        const value = JSON.parse(plain)
        if (isJsonContainer(value)) {
          log('response2: ', value)
          return value
        }
      } catch {
        // not this key
      }
    }
  }
  return body
}

// The address this layer follows by itself for an answer: `error_url` when
// the code says the session cannot serve the call (-99, -100), else "".
// Callers leave such an address alone, so that it is opened once.
export function errorJumpOf(data) {
  const body = envelopeBody(data)
  const code = readCode(body.error_code)
  const url = typeof body.error_url === 'string' ? body.error_url.trim() : ''
  return (code === -99 || code === -100) && url ? url : ''
}

// The service's instructions riding on any answer (at its top level or under
// `data`): a new session id, and a redirect when the session cannot serve the
// call.
export function handleErrorJump(data, { storage = platform, navigate = navigateByUrl, schedule = setTimeout } = {}) {
  if (!data || typeof data !== 'object') return
  const { sid } = envelopeBody(data)
  if (typeof sid === 'string' && sid !== '') setDeviceSid(sid, storage)
  const url = errorJumpOf(data)
  if (url) {
    schedule(() => {
      platform.hideLoading()
      navigate(url, { replace: true })
    }, ERROR_JUMP_DELAY_MS)
  }
}

export function toFailureResponse(error) {
  const own = error && typeof error === 'object' ? error.errMsg : undefined
  const text = typeof own === 'string' && own.trim() ? own : TRANSPORT_FAILURE_TEXT
  return { data: { error_code: -500, error_reason: text }, errMsg: text, raw: error }
}

async function send({ url, method, data, headers }) {
  let response
  try {
    response = await platform.request({ url, method, data, header: buildRequestHeaders(headers), timeout: REQUEST_TIMEOUT_MS })
  } catch (error) {
    return toFailureResponse(error)
  }
  const decoded = await decodeResponseBody(response.data)
  if (decoded !== response.data) response = { ...response, data: decoded }
  handleErrorJump(response.data ?? {})
  return response
}

const wxcxUrl = (path) => `${clientConfig.root.path}${path}`

export const apiClient = {
  getRequest(path, params = {}) {
    return send({ url: wxcxUrl(path), method: 'GET', data: withSessionParams(params), headers: JSON_HEADERS })
  },
  postRequest(path, params = {}) {
    return send({ url: wxcxUrl(path), method: 'POST', data: withSessionParams(params), headers: JSON_HEADERS })
  },
  getApiRequest(path, params = {}) {
    return send({ url: buildApiUrl(path), method: 'GET', data: withApiParams(params), headers: FORM_HEADERS })
  },
  postApiRequest(path, params = {}) {
    return send({ url: buildApiUrl(path), method: 'POST', data: withApiParams(params), headers: FORM_HEADERS })
  },
}
