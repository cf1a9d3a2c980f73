import { describe, it, expect } from 'vitest'
import { createOutboxSender, isUnreachable, sendOutcome, untoldRefusals, waitingEntries, REFUSED, WAITING } from '../../../../src/core/journal/rules/outbox.js'
import { readEnvelope } from '../../../../src/core/envelope.js'

// An outbox held in memory, as the sender sees the journal's.
function memoryOutbox(entries) {
  const rows = entries.map((e, i) => ({ seq: i + 1, at: i, state: WAITING, ...e }))
  return {
    rows,
    store: {
      list: async () => rows.map((row) => ({ ...row })),
      drop: async (entry) =>
        rows.splice(
          rows.findIndex((row) => row.seq === entry.seq),
          1,
        ),
      refuse: async (entry, reason) =>
        Object.assign(
          rows.find((row) => row.seq === entry.seq),
          { state: REFUSED, reason, told: false },
        ),
    },
  }
}
const answer = (data, statusCode = 200) => readEnvelope({ data, statusCode, header: {} })
const OK = answer({ error_code: 0 })
const OFFLINE = answer({ error_code: -502, error_reason: 'proxy upstream failed' }, 502)
const EXPIRED = answer({ error_code: -100, error_reason: '请先登录', error_url: 'app://users/login' })
const LATE = answer({ error_code: 1, error_reason: '考试时间已到，不能再作答' })
const three = () => memoryOutbox([{ params: { n: 'a' } }, { params: { n: 'b' } }, { params: { n: 'c' } }])

// A sender whose service answers by `reply(params, sid)`; every call is
// noted as [n, sid].
function senderOver(box, { reply = () => OK, session = () => 's-1' } = {}) {
  const calls = []
  const sender = createOutboxSender({
    store: box.store,
    session,
    send: async (params, sid) => {
      calls.push([params.n, sid])
      return reply(params, sid, calls.length)
    },
  })
  return { sender, calls }
}

describe('what an answer of the service means for an outbox entry', () => {
  it.each([
    ['success', OK, { drop: true }],
    ['the relay cannot reach the service', OFFLINE, { wait: 'network' }],
    ['the session expired', EXPIRED, { wait: 'signin' }],
    ['the service refuses', LATE, { refuse: '考试时间已到，不能再作答' }],
    ['a refusal without a reason', answer({ error_code: 2 }), { refuse: '提交被拒绝' }],
    ['an answer no table has read', { ok: false, code: 7 }, { wait: 'network' }],
  ])('%s', (_, envelope, expected) => {
    expect(sendOutcome(envelope)).toEqual(expected)
  })

  it('tells an unreachable service from a refusing one and from a lost session', () => {
    expect([OK, OFFLINE, answer('<html>500</html>', 500), LATE, EXPIRED].map(isUnreachable)).toEqual([false, true, true, false, false])
  })
})

describe('the order of the outbox', () => {
  it('keeps the journal in its order and memory in its own, interleaved by time', () => {
    const entries = [
      { seq: 9, at: 30, state: WAITING },
      { held: 2, at: 40, state: WAITING },
      { seq: 4, at: 10, state: WAITING },
      { held: 1, at: 20, state: WAITING },
      { seq: 5, at: 20, state: WAITING },
      { seq: 6, at: 25, state: REFUSED },
    ]
    expect(waitingEntries(entries).map((e) => e.seq ?? `h${e.held}`)).toEqual([4, 5, 'h1', 9, 'h2'])
  })
})

describe('the outbox sender', () => {
  it('sends in the order given, each once, and drops each once sent', async () => {
    const box = three()
    box.rows.reverse() // the store's order is not the answers' order
    const { sender, calls } = senderOver(box)
    expect(await sender.flush()).toEqual({ sent: 3, refused: 0, wait: null })
    expect(calls).toEqual([
      ['a', 's-1'],
      ['b', 's-1'],
      ['c', 's-1'],
    ])
    expect(box.rows).toEqual([])
  })

  it.each([
    ['an unreachable service', OFFLINE, 'network'],
    ['an expired session', EXPIRED, 'signin'],
    ['a server error page', answer('<html>Internal Server Error</html>', 500), 'network'],
  ])('stops at %s, keeps the rest in order and sends it later, each once', async (_, stop, wait) => {
    const box = three()
    const replies = [OK, stop]
    const { sender, calls } = senderOver(box, { reply: () => replies.shift() ?? OK })
    expect(await sender.flush()).toEqual({ sent: 1, refused: 0, wait })
    expect(box.rows.map((row) => [row.params.n, row.state])).toEqual([
      ['b', WAITING],
      ['c', WAITING],
    ])
    expect(await sender.flush()).toEqual({ sent: 2, refused: 0, wait: null })
    expect(calls.map(([n]) => n)).toEqual(['a', 'b', 'b', 'c'])
  })

  it('sends each answer once when passes overlap', async () => {
    const box = three()
    const { sender, calls } = senderOver(box, { reply: () => new Promise((resolve) => setTimeout(() => resolve(OK), 5)) })
    await Promise.all([sender.flush(), sender.flush(), sender.flush()])
    expect(calls.map(([n]) => n)).toEqual(['a', 'b', 'c'])
  })

  it('marks a refused answer, goes on with the next, and never sends it again', async () => {
    const box = memoryOutbox([{ params: { n: 'late' } }, { params: { n: 'b' } }])
    const { sender, calls } = senderOver(box, { reply: (params) => (params.n === 'late' ? LATE : OK) })
    expect(await sender.flush()).toEqual({ sent: 1, refused: 1, wait: null })
    expect(await sender.flush()).toEqual({ sent: 0, refused: 0, wait: null })
    expect(calls.map(([n]) => n)).toEqual(['late', 'b'])
    expect(box.rows).toEqual([expect.objectContaining({ state: REFUSED, reason: '考试时间已到，不能再作答', told: false })])
    expect(untoldRefusals(box.rows)).toHaveLength(1)
    expect(untoldRefusals([{ ...box.rows[0], told: true }])).toEqual([])
  })
})

describe('the sender bound to its account', () => {
  it('sends nothing while its account is not the signed-in one, and everything with the session it comes back with', async () => {
    const box = three()
    let sid = null
    const { sender, calls } = senderOver(box, { session: () => sid })
    expect(await sender.flush()).toEqual({ sent: 0, refused: 0, wait: 'session' })
    expect(calls).toEqual([])
    sid = 's-new'
    await sender.flush()
    expect(calls).toEqual([
      ['a', 's-new'],
      ['b', 's-new'],
      ['c', 's-new'],
    ])
  })

  it('signed out mid-pass: the answer on the wire is read, the next one never leaves', async () => {
    const box = three()
    let sid = 's-first'
    // the learner signs out while the first answer travels
    const { sender, calls } = senderOver(box, { session: () => sid, reply: () => ((sid = null), OK) })
    expect(await sender.flush()).toEqual({ sent: 1, refused: 0, wait: 'session' })
    expect(calls).toEqual([['a', 's-first']])
    expect(box.rows.map((row) => row.params.n)).toEqual(['b', 'c'])
  })

  it('stop() ends a pass before its next send, even while the session still reads as its own', async () => {
    const box = three()
    let release
    const { sender, calls } = senderOver(box, { reply: (_p, _s, n) => (n === 1 ? new Promise((resolve) => (release = resolve)) : OK) })
    const first = sender.flush()
    await new Promise((resolve) => setTimeout(resolve, 0))
    sender.stop()
    // a flush after the stop (the account signed in again) waits for the
    // answer on the wire, then goes on: nothing twice, nothing skipped
    const second = sender.flush()
    release(OK)
    expect(await first).toEqual({ sent: 1, refused: 0, wait: 'session' })
    expect(await second).toEqual({ sent: 2, refused: 0, wait: null })
    expect(calls.map(([n]) => n)).toEqual(['a', 'b', 'c'])
  })
})
