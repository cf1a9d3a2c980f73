// The session's calls: device activation, QR sign-in, the choice between
// several accounts. Each gives the answer's
// envelope ({ ok, code, reason, body, answer }).
import { platform } from '../../framework/platform/index.js'
import { formEncode } from '../../framework/query.js'
import { REQUEST_TIMEOUT_MS } from '../config/service.js'
import { apiClient, buildApiUrl, decodeResponseBody } from '../request.js'
import { readEnvelope } from '../envelope.js'
import { buildApiCommonPayload, buildRequestHeaders, getDeviceSid } from '../session.js'
import { callApi } from './call.js'
import { isRecord } from '../values.js'

// The sign-in type of this client (a desktop terminal).
export const LOGIN_TERMINAL_TYPE = 4

// ---- device activation ----

// One POST of devices/active, straight through the request facility: it
// runs before there is a session, so it carries the common payload only.
export function sendActivationRequest({ storage = platform } = {}) {
  const sid = getDeviceSid(storage)
  const payload = buildApiCommonPayload(sid ? { sid } : {}, { storage })
  return platform.request({
    url: buildApiUrl('devices/active'),
    method: 'POST',
    data: formEncode(payload),
    header: buildRequestHeaders({ 'content-type': 'application/x-www-form-urlencoded' }),
    timeout: REQUEST_TIMEOUT_MS,
  })
}

// The activation answer's body as a record: JSON as it is, cipher text
// decoded like any service answer, anything else an empty record.
export async function decodeActivationBody(body, decode = decodeResponseBody) {
  if (isRecord(body) || Array.isArray(body)) return body
  if (typeof body !== 'string' || !body.trim()) return {}
  let value
  try {
    value = await decode(body)
  } catch {
    return {}
  }
  return value !== null && typeof value === 'object' ? value : {}
}

// An activation answer without a code is a success.
export const readActivationAnswer = (body) => readEnvelope(body, { missingCode: 0 })

// ---- QR sign-in and the account choice ----

// The sign-in answers leave `error_code` out when all went well.
export const readSigninAnswer = (response) => readEnvelope(response, { missingCode: 0 })

// The sign-in calls over a transport (the request layer unless a test
// hands in a fake one).
export function signinCalls(transport = apiClient) {
  const call = (path, params) => callApi(path, params, { missingCode: 0, transport })
  return {
    loginQrCode: () => call('home_uni/scan_login_qrcode', { type: LOGIN_TERMINAL_TYPE }),
    loginResult: (token) => call('home_uni/scan_login_result', { scan_key: token, type: LOGIN_TERMINAL_TYPE }),
    // without `uid` the list of accounts, with it the switch to that account
    accountLogin: (params) => call('users/multiple_account_login', { ...params }),
  }
}
