// What a code of the service means for a write the client must not lose
// (the journal's outbox): the one table of codes. Every envelope carries
// its answer's `fate` (core/envelope.js reads it here), so that its readers
// need not know the codes.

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
