// The session object the pages use: the stored session id, device
// activation with the service, acceptance of the agreements and the
// agreement addresses. The low-level storage helpers live in session.js.
import { platform } from '../framework/platform/index.js'
import { clientConfig } from './config/service.js'
import { decodeActivationBody, readActivationAnswer, sendActivationRequest } from './api/session.js'
import { KEYS, buildApiCommonPayload, buildRequestHeaders, clearDeviceSid, getDeviceNo, getDeviceSid, isLogin, setDeviceSid, storageKey } from './session.js'
import { isRecord, nonEmpty } from './values.js'

// Every key the client keeps in the web view's storage. The practice
// settings carry no suffix; every other key ends in the `debug` number.
export const STORAGE_KEYS = {
  deviceSid: () => KEYS.deviceSid(),
  deviceNo: () => KEYS.deviceSeed(),
  protocolAccepted: () => storageKey('protocol_accepted_'),
  xcxCode: () => storageKey('xcx_code_'),
  fr: () => KEYS.fr(),
  shareHistoryId: () => KEYS.shareHistoryId(),
  mineUserInfo: () => storageKey('mine_user_info_'),
  runtimeVersionInfo: () => storageKey('runtime_version_info_'),
  currentExaminationId: () => storageKey('current_examination_id_'),
  currentExaminationName: () => storageKey('current_examination_name_'),
  trainingLightModel: () => 'training_question_light_model',
  trainingReadingMode: () => 'training_question_is_reading_mode',
  trainingAutoNext: () => 'training_question_auto_next',
  trainingFontModel: () => 'training_question_font_model',
  trainingNodeExplain: () => 'training_question_node_explain',
}

export const ACTIVATION_RETRY_WAITS_MS = [1200, 2400]
export const ACTIVATION_FAILED_TEXT = '设备激活失败'
export const ACTIVATION_NETWORK_TEXT = '设备激活失败，请检查网络'
export const NETWORK_NOT_READY_TEXT = '网络未就绪，请确认模拟器或手机已联网后重试'
export const ACTIVATION_DEFAULT_ERROR = '设备初始化失败，请稍后重试'

const RETRYABLE = ['unable to resolve host', 'timeout', 'timed out', 'request:fail abort', 'network', 'statuscode:-1']
const NETWORK_HINTS = ['unable to resolve host', 'timed out', 'timeout', 'statuscode:-1']

function at(record, path) {
  let value = record
  for (const name of path.split('.')) {
    if (!isRecord(value)) return undefined
    value = value[name]
  }
  return value
}

// The first non-empty value among dotted names.
export function firstValue(record, names) {
  for (const name of names) {
    const value = at(record, name)
    if (nonEmpty(value)) return value
  }
  return undefined
}

const SID_PLACES = ['sid', 'data.sid', 'device_sid', 'data.device_sid', 'session_id', 'data.session_id', 'result.sid', 'result.data.sid']

// The session id an answer carries, as text ("" when none).
export function readSessionId(answer) {
  const value = firstValue(answer, SID_PLACES)
  return value === undefined ? '' : String(value)
}

export function isRetryableActivationFailure(answer) {
  if (Number(answer?.error_code) !== -500) return false
  const reason = String(answer?.error_reason ?? '').toLowerCase()
  return RETRYABLE.some((text) => reason.includes(text))
}

export { decodeActivationBody }

export function activationErrorMessage(reason) {
  const text = String(reason ?? '').trim() ? String(reason) : ACTIVATION_FAILED_TEXT
  const lower = text.toLowerCase()
  return NETWORK_HINTS.some((hint) => lower.includes(hint)) ? NETWORK_NOT_READY_TEXT : text
}

function transportFailureAnswer(error) {
  const text = error && typeof error === 'object' ? error.errMsg : typeof error === 'string' ? error : ''
  const reason = String(text ?? '').trim() ? String(text) : ACTIVATION_NETWORK_TEXT
  return { failed: true, data: { error_code: -500, error_reason: reason } }
}

// A browser words a refused or dropped connection as a TypeError ("Failed to
// fetch", "Load failed") that names none of the network texts above; it is
// the same network failure and is tried again like them.
export function isRefusedConnection(error) {
  return error?.cause?.name === 'TypeError'
}

export function buildAgreementWebUrl(kind = 'user', config = clientConfig) {
  const base = String(config.root.domain ?? '').replace(/\/+$/, '')
  const path = kind === 'privacy' ? '/m/agreement/privacy_policies' : '/m/agreement/service'
  return `${base}${path}?code=${encodeURIComponent(config.code)}&fr=market_appstore_02`
}

// The session object. Its collaborators are parameters so that tests run it
// with fake time and a fake service.
export function createSessionStore({
  storage = platform,
  send = () => sendActivationRequest({ storage }),
  decode, // the request layer's decoding unless a test hands in its own
  sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  log = (...args) => platform.log('[session]', ...args),
} = {}) {
  let lastActivationError = ''
  let runningActivation = null
  let forcedReactivationUsed = false

  async function sendWithRetries() {
    let answer
    for (let attempt = 0; attempt <= ACTIVATION_RETRY_WAITS_MS.length; attempt += 1) {
      if (attempt > 0) await sleep(ACTIVATION_RETRY_WAITS_MS[attempt - 1])
      let refused = false
      try {
        answer = await send()
      } catch (error) {
        answer = transportFailureAnswer(error)
        refused = isRefusedConnection(error)
      }
      const body = answer?.failed || isRecord(answer?.data) ? answer.data : null
      if (!body || !(isRetryableActivationFailure(body) || refused)) return answer
      log('activation attempt failed', attempt + 1, body.error_reason)
    }
    return answer
  }

  async function activateDevice(force) {
    if (!force && getDeviceSid(storage)) return true
    const answer = await sendWithRetries()
    const body = answer.failed ? answer.data : await decodeActivationBody(answer?.data, decode)
    // an activation answer without a code is a success
    const { ok, code, reason } = readActivationAnswer(body)
    const sid = readSessionId(body)
    if (code === -1 && !reason.trim() && !sid) {
      log('activate device returned empty business error, continue without sid')
      lastActivationError = ''
      return true
    }
    if (!ok) {
      const message = activationErrorMessage(reason)
      lastActivationError = message
      if (message.includes('卸载') && message.includes('安装') && !forcedReactivationUsed) {
        forcedReactivationUsed = true
        clearDeviceSid(storage)
        return activateDevice(true)
      }
      return false
    }
    if (sid) setDeviceSid(sid, storage)
    lastActivationError = ''
    if (!sid) log('activate device success without sid, continue startup flow')
    return true
  }

  function tryActivateDevice({ forceRefresh = false } = {}) {
    if (!forceRefresh && getDeviceSid(storage)) return Promise.resolve(true)
    if (runningActivation) return runningActivation
    runningActivation = activateDevice(Boolean(forceRefresh))
      .catch((error) => {
        const message = error && typeof error === 'object' && error.message ? String(error.message) : ''
        lastActivationError = message || ACTIVATION_FAILED_TEXT
        return false
      })
      .finally(() => {
        runningActivation = null
      })
    return runningActivation
  }

  function readText(key) {
    const value = storage.getStorageSync(key)
    return typeof value === 'string' ? value : ''
  }

  return {
    getDeviceSid: () => getDeviceSid(storage),
    setDeviceSid: (sid) => setDeviceSid(sid, storage),
    clearDeviceSid: () => clearDeviceSid(storage),
    isLogin: () => isLogin(storage),
    getXcxCode: () => readText(STORAGE_KEYS.xcxCode()),
    setXcxCode(code) {
      if (code === undefined || code === null || code === '') return
      storage.setStorageSync(STORAGE_KEYS.xcxCode(), String(code))
    },
    clearXcxCode: () => storage.removeStorageSync(STORAGE_KEYS.xcxCode()),
    getProtocolAccepted() {
      const value = storage.getStorageSync(STORAGE_KEYS.protocolAccepted())
      return value === true || value === 1 || value === '1'
    },
    acceptProtocolAndActivate() {
      storage.setStorageSync(STORAGE_KEYS.protocolAccepted(), 1)
      return tryActivateDevice()
    },
    tryActivateDevice,
    getLastActivationErrorMessage: () => lastActivationError || ACTIVATION_DEFAULT_ERROR,
    getDeviceNo: () => getDeviceNo(storage),
    buildApiCommonPayload: (extra) => buildApiCommonPayload(extra, { storage }),
    buildRequestHeaders,
    buildAgreementWebUrl,
  }
}

export const sessionStore = createSessionStore()
