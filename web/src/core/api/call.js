// The one place that sends a service call and reads its envelope. Every
// client function in core/api/ goes through here, so the envelope is read once
// per call and pages only ever see { ok, code, reason, body, answer }.
import { apiClient, errorJumpOf } from '../request.js'
import { readCode, readEnvelope } from '../envelope.js'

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

// The code an answer's body carries, read as every envelope reads it (a whole
// number, undefined when absent, NaN when unreadable), for rules that look at
// a body rather than an envelope.
export const bodyCode = (body) => readCode(body?.error_code)

// Whether the request layer follows this answer's address by itself (-99,
// -100 with `error_url`), so that readers of an envelope leave it alone.
export const followedByRequestLayer = (body) => errorJumpOf(body) !== ''
