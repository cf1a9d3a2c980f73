// The outbox's rules: answers the service could not be reached for wait
// here and leave in the order they were given, each once; one the service
// refuses is marked, told once and never sent again. No storage or service
// here: the sender is handed both.

// Codes that mean the service was not reached: the request layer's
// transport failure (a network error or a time-out) and the relay's answer
// for an upstream it cannot reach.
export const UNREACHABLE_CODES = Object.freeze([-500, -502])

export const WAITING = 'waiting'
export const REFUSED = 'refused'

export const isUnreachable = (envelope) => !envelope?.ok && UNREACHABLE_CODES.includes(Number(envelope?.code))

const bySeq = (a, b) => a.seq - b.seq

// Answers given while others wait go behind them, so that none overtakes.
export const mustQueue = (entries) => entries.some((entry) => entry.state === WAITING)

export const waitingEntries = (entries) => entries.filter((entry) => entry.state === WAITING).sort(bySeq)

// Refused answers the learner has not been told of yet.
export const untoldRefusals = (entries) => entries.filter((entry) => entry.state === REFUSED && !entry.told).sort(bySeq)

// What one answer of the service means for the entry sent.
export function sendOutcome(envelope) {
  if (envelope?.ok) return { drop: true }
  if (isUnreachable(envelope)) return { stop: true }
  return { refuse: String(envelope?.reason || '提交被拒绝') }
}

// A sender over `store` ({ list, drop(seq), refuse(seq, reason) }) and
// `send(params)` (an envelope). `flush()` sends the waiting answers in order
// until the service cannot be reached; calls while a pass runs share it, so
// no answer leaves twice. It resolves { sent, refused, stopped }.
export function createOutboxSender({ store, send }) {
  let running = null
  async function pass() {
    const result = { sent: 0, refused: 0, stopped: false }
    for (;;) {
      const [head] = waitingEntries(await store.list())
      if (!head) return result
      const outcome = sendOutcome(await send(head.params))
      if (outcome.stop) return { ...result, stopped: true }
      if (outcome.drop) {
        await store.drop(head.seq)
        result.sent += 1
      } else {
        await store.refuse(head.seq, outcome.refuse)
        result.refused += 1
      }
    }
  }
  return {
    flush() {
      if (!running) running = pass().finally(() => (running = null))
      return running
    },
  }
}
