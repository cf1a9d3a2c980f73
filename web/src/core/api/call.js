// The one place that sends a service call and reads its envelope. Every
// client function in core/api/ goes through here, so the envelope is read once
// per call and pages only ever see { ok, code, reason, body, answer }.
import { apiClient } from '../request.js'
import { readEnvelope } from '../envelope.js'

// callApi('chapter_questions/correction', params, { missingCode, method }):
// the /api/ form with the device and session parameters (POST unless told).
export async function callApi(path, params = {}, { method = 'POST', missingCode } = {}) {
  const send = method === 'GET' ? apiClient.getApiRequest : apiClient.postApiRequest
  return readEnvelope(await send(path, params), { missingCode })
}

// callWxcx(path, params, options): the mini-program form (JSON body, session
// parameters only) a few older endpoints still speak.
export async function callWxcx(path, params = {}, { method = 'POST', missingCode } = {}) {
  const send = method === 'GET' ? apiClient.getRequest : apiClient.postRequest
  return readEnvelope(await send(path, params), { missingCode })
}
