// The one place that sends a service call and reads its envelope. Every
// client function in core/api/ goes through here, so the envelope is read once
// per call and pages only ever see { ok, code, reason, body, answer }.
import { apiClient } from '../request.js'
import { readEnvelope } from '../envelope.js'

// callApi('chapter_questions/correction', params, { missingCode, method }):
// the /api/ form with the device and session parameters (POST unless told).
// `transport` stands in for the request layer where a caller's collaborators
// are parameters (the sign-in pages' tests hand in a fake one).
export async function callApi(path, params = {}, { method = 'POST', missingCode, transport = apiClient } = {}) {
  const send = method === 'GET' ? transport.getApiRequest : transport.postApiRequest
  return readEnvelope(await send.call(transport, path, params), { missingCode })
}

// callWxcx(path, params, options): the mini-program form (JSON body, session
// parameters only) a few older endpoints still speak.
export async function callWxcx(path, params = {}, { method = 'POST', missingCode } = {}) {
  const send = method === 'GET' ? apiClient.getRequest : apiClient.postRequest
  return readEnvelope(await send(path, params), { missingCode })
}

// The address the request layer follows by itself for an answer (-99, -100
// with `error_url`), so that readers of an envelope leave it alone.
export { errorJumpOf } from '../request.js'
export { readCode } from '../envelope.js'
