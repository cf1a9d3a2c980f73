// The outbox's rules: answers that could not reach the service wait here and
// leave in the order they were given, each once, and only ever with a
// session of the account that gave them; one the service refuses is marked,
// told once and never sent again. What each answer of the service means is
// read from the table of codes in one place (core/answerFate.js), whose
// `fate` every envelope carries: taken, refused (final), signin or network
// (both wait). No storage or service here: the sender is handed both.
import { FATE } from '../../answerFate.js'

export const WAITING = 'waiting'
export const REFUSED = 'refused'

// The service was not reached (a sequence that cannot open offers today's
// review instead).
export const isUnreachable = (envelope) => envelope?.fate === FATE.network

// Entries come from two places: the journal (`seq`, in the order given)
// and, when the journal could not be written, memory (`held`, in the order
// given). Each list keeps its own order; the two are interleaved by time,
// the journal's first on a tie.
function inOrder(entries) {
  const stored = entries.filter((entry) => entry.held === undefined).sort((a, b) => a.seq - b.seq)
  const held = entries.filter((entry) => entry.held !== undefined).sort((a, b) => a.held - b.held)
  const out = []
  while (stored.length > 0 && held.length > 0) out.push(held[0].at < stored[0].at ? held.shift() : stored.shift())
  return out.concat(stored, held)
}

export const waitingEntries = (entries) => inOrder(entries.filter((entry) => entry.state === WAITING))

// Refused answers the learner has not been told of yet.
export const untoldRefusals = (entries) => inOrder(entries.filter((entry) => entry.state === REFUSED && !entry.told))

// What one answer of the service means for the entry sent:
// { drop } taken, { refuse: reason } final, { wait: 'signin' | 'network' }.
export function sendOutcome(envelope) {
  if (envelope?.ok) return { drop: true }
  if (envelope?.fate === FATE.refused) return { refuse: String(envelope.reason || '提交被拒绝') }
  // an answer read nowhere else never counts as final
  return { wait: envelope?.fate === FATE.signin ? FATE.signin : FATE.network }
}

// A sender for one account's outbox over `store` ({ list, drop(entry),
// refuse(entry, reason) }), `session()` (the account's session id while it
// is the signed-in one, else null) and `send(params, sid)` (an envelope).
//
// `flush()` sends the waiting answers in order until one must wait; calls
// while a pass runs share it, so no answer leaves twice. It resolves
// { sent, refused, wait } with `wait` null when nothing is left, 'session'
// when the account is no longer the signed-in one, else the fate that
// stopped it. `stop()` ends the pass in flight before its next send (the one
// on the wire keeps its account's session and its answer is still read).
export function createOutboxSender({ store, session, send }) {
  let running = null
  let generation = 0
  async function pass(mine) {
    const result = { sent: 0, refused: 0, wait: null }
    for (;;) {
      if (mine !== generation) return { ...result, wait: 'session' }
      const [head] = waitingEntries(await store.list())
      if (!head) return result
      // the last moment before the answer leaves: still this account's turn?
      const sid = mine === generation ? session() : null
      if (!sid) return { ...result, wait: 'session' }
      const outcome = sendOutcome(await send(head.params, sid))
      if (outcome.wait) return { ...result, wait: outcome.wait }
      if (outcome.drop) {
        await store.drop(head)
        result.sent += 1
      } else {
        await store.refuse(head, outcome.refuse)
        result.refused += 1
      }
    }
  }
  return {
    flush() {
      if (running?.generation === generation) return running.done
      // a pass stopped by stop() may still be reading its last answer: the
      // new one starts after it
      const before = running?.done ?? Promise.resolve()
      const mine = generation
      const current = { generation: mine, done: before.catch(() => null).then(() => pass(mine)) }
      current.done = current.done.finally(() => running === current && (running = null))
      running = current
      return current.done
    },
    stop() {
      generation += 1
    },
  }
}
