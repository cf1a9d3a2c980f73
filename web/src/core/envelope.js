// The one reading of the service's envelope. Every endpoint may put its
// fields at the top level or under `data`; the top level wins when it holds a
// value. Pages branch on `ok` only.

const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
const isEmpty = (value) => value === undefined || value === null || value === ''

// A code counts only when it reads as a whole number ("0" does, "ok" does not).
function readCode(value) {
  if (typeof value === 'number') return Number.isInteger(value) ? value : NaN
  if (typeof value === 'string' && /^\s*-?\d+\s*$/.test(value)) return Number(value)
  return NaN
}

// body: the top-level fields, each empty one filled from `data` when `data`
// is a record. `data` itself stays as it came.
export function envelopeBody(record) {
  if (!isRecord(record)) return {}
  const body = { ...record }
  if (isRecord(record.data)) {
    for (const [name, value] of Object.entries(record.data)) {
      if (isEmpty(body[name])) body[name] = value
    }
  }
  return body
}

// Accepts a response record of apiClient ({ data, statusCode, ... }) or the
// decoded answer itself. An answer that is not a JSON object, or whose
// error_code is missing or not a whole number, is a failure.
export function readEnvelope(response) {
  const isResponseRecord = isRecord(response) && ('statusCode' in response || 'errMsg' in response)
  const answer = isResponseRecord ? response.data : response
  if (!isRecord(answer)) return { ok: false, code: -500, reason: '', body: {} }
  const body = envelopeBody(answer)
  const code = readCode(body.error_code)
  const reason = typeof body.error_reason === 'string' ? body.error_reason : ''
  return { ok: code === 0, code: Number.isNaN(code) ? -500 : code, reason, body }
}
