// The one reading of the service's envelope. Every endpoint may put its
// fields at the top level or under `data`; the top level wins when it holds a
// value. Pages branch on `ok` only.
import { isBlank, isRecord } from './values.js'

// Transport failures and answers that are no envelope at all.
export const FAILURE_CODE = -500

// A code counts only when it reads as a whole number: 0, "0", " -100 ",
// "3.0"; not "ok", "0x0", true or a list. Absent (or blank) gives undefined,
// anything else unreadable NaN.
export function readCode(value) {
  if (isBlank(value) || (typeof value === 'string' && value.trim() === '')) return undefined
  if (typeof value === 'number') return Number.isInteger(value) ? value : NaN
  if (typeof value === 'string' && /^\s*[-+]?\d+(\.0*)?\s*$/.test(value)) return Number(value)
  return NaN
}

// body: the top-level fields, each empty one filled from `data` when `data`
// is a record. `data` itself stays as it came.
export function envelopeBody(record) {
  if (!isRecord(record)) return {}
  const body = { ...record }
  if (isRecord(record.data)) {
    for (const [name, value] of Object.entries(record.data)) {
      if (isBlank(body[name])) body[name] = value
    }
  }
  return body
}

const reasonText = (value) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '')

// Accepts a response record of apiClient ({ data, statusCode, ... }) or the
// decoded answer itself, and gives { ok, code, reason, body, answer, fate }
// (and `status`, the HTTP status, when the answer came with one).
// `answer` is the record as it came ({} for none), for the few readers whose
// names spell out where each field is looked for first ("url", then
// "data.qrcode", ...) and so must not see the merged body.
//
// An answer that is not a JSON object, or whose `error_code` is not a whole
// number, is a failure with code -500. An answer without any `error_code` is
// a failure too, unless the caller names the code such an answer stands for
// (`missingCode`: a few endpoints leave the code out when all went well).
export function readEnvelope(response, { missingCode } = {}) {
  const isResponseRecord = isRecord(response) && ('statusCode' in response || 'errMsg' in response)
  const answer = isResponseRecord ? response.data : response
  // the HTTP status rides along for the few readers that must tell a server
  // error from a refusal (answerFate); pages never branch on it
  const status = isResponseRecord && Number.isInteger(response.statusCode) ? { status: response.statusCode } : {}
  if (!isRecord(answer)) return withFate({ ok: false, code: FAILURE_CODE, reason: '', body: {}, answer: {}, ...status })
  const body = envelopeBody(answer)
  let code = readCode(body.error_code)
  if (code === undefined) code = Number.isInteger(missingCode) ? missingCode : NaN
  const valid = !Number.isNaN(code)
  return withFate({ ok: valid && code === 0, code: valid ? code : FAILURE_CODE, reason: reasonText(body.error_reason), body, answer, ...status })
}

// Every envelope says what its code means for a write that must not be lost
// (`fate`, below), so that its readers need not know the codes.
const withFate = (envelope) => ({ ...envelope, fate: answerFate(envelope).fate })

// ---- what a code means for an answer the client must not lose ----
//
// A write the client holds on to until the service has it (the journal's
// outbox) reads the answer to each attempt here. Only the service saying no
// to the write itself ends it; everything else says the write never reached
// a service able to judge it, and it waits:
// - 'taken': the service has it.
// - 'signin': the session could not serve the call; it waits for its
//   account to sign in again and then goes with the new session.
// - 'network': the service was not reached, or broke while answering; it
//   goes again a little later.
// - 'refused': the service read it and will not take it; final.
export const FATE = Object.freeze({ taken: 'taken', signin: 'signin', network: 'network', refused: 'refused' })

// The fixed codes, each with why it means what it means. Codes from -400 to
// -599 are the relay's own (minus the HTTP status it answered with).
export const ANSWER_CODES = Object.freeze([
  { code: 0, fate: FATE.taken, why: 'success' },
  { code: -99, fate: FATE.signin, why: 'the session cannot serve the call (sign-in or account choice comes first)' },
  { code: -100, fate: FATE.signin, why: 'signed out, or a session the service does not know' },
  { code: -200, fate: FATE.signin, why: 'the signed-in session expired' },
  { code: -500, fate: FATE.network, why: "the client's own: no connection, a time-out, or an answer that is no envelope (an error page)" },
  { code: -400, fate: FATE.network, why: 'the relay could not read the request' },
  { code: -403, fate: FATE.network, why: 'the relay refused the page (a foreign Origin)' },
  { code: -404, fate: FATE.network, why: 'the relay does not forward this address' },
  { code: -421, fate: FATE.network, why: 'the relay refused a foreign Host' },
  { code: -431, fate: FATE.network, why: "the relay refused the request's header" },
  { code: -502, fate: FATE.network, why: 'the relay could not reach the service or read its answer' },
  { code: -503, fate: FATE.network, why: 'a gateway on the way says the service is unavailable' },
  { code: -504, fate: FATE.network, why: 'a gateway on the way timed out waiting for the service' },
  { code: -505, fate: FATE.network, why: "the relay refused the request's HTTP version" },
])
const BY_CODE = new Map(ANSWER_CODES.map((entry) => [entry.code, entry]))

// The fate of one attempt from its envelope (readEnvelope's, with the HTTP
// `status` when the answer came with one): { fate, why }.
export function answerFate(envelope) {
  if (envelope?.ok) return { fate: FATE.taken, why: 'success' }
  const code = Number(envelope?.code)
  const known = BY_CODE.get(code)
  if (known && known.fate !== FATE.taken) return { fate: known.fate, why: known.why }
  const status = Number(envelope?.status)
  // whatever the body says, a server error may not have kept the write
  if (status >= 500) return { fate: FATE.network, why: `a server error (HTTP ${status})` }
  // a relay error that is not in the table yet: the service never saw it
  if (code <= -400 && code >= -599 && status === -code) return { fate: FATE.network, why: `the relay's own refusal (HTTP ${status})` }
  return { fate: FATE.refused, why: 'the service read the write and refused it' }
}
