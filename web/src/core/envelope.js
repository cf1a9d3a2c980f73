// The one reading of the service's envelope. Every endpoint may put its
// fields at the top level or under `data`; the top level wins when it holds a
// value. Pages branch on `ok` only.
import { answerFate } from './answerFate.js'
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
// (`fate`, from the table in ./answerFate.js), so that its readers need not
// know the codes.
const withFate = (envelope) => ({ ...envelope, fate: answerFate(envelope).fate })
