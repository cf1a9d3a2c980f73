import { describe, it, expect } from 'vitest'
import { createOutboxSender, isUnreachable, mustQueue, sendOutcome, untoldRefusals, REFUSED, WAITING } from '../../../../src/core/journal/rules/outbox.js'

// An outbox held in memory, and a service whose answers are given per
// answer (by `params.n`) or by a function of the call's number.
function memoryOutbox(entries) {
  const rows = entries.map((e, i) => ({ seq: i + 1, state: WAITING, ...e }))
  return {
    rows,
    store: {
      list: async () => rows.map((row) => ({ ...row })),
      drop: async (seq) =>
        rows.splice(
          rows.findIndex((row) => row.seq === seq),
          1,
        ),
      refuse: async (seq, reason) =>
        Object.assign(
          rows.find((row) => row.seq === seq),
          { state: REFUSED, reason, told: false },
        ),
    },
  }
}
const OK = { ok: true, code: 0 }
const OFFLINE = { ok: false, code: -502, reason: 'upstream unreachable' }
const LATE = { ok: false, code: 1, reason: '考试时间已到，不能再作答' }

describe('the outbox', () => {
  it.each([
    ['success', OK, { drop: true }],
    ['the relay cannot reach the service', OFFLINE, { stop: true }],
    ['a network error or a time-out', { ok: false, code: -500 }, { stop: true }],
    ['the service refuses', LATE, { refuse: '考试时间已到，不能再作答' }],
    ['a refusal without a reason', { ok: false, code: 2 }, { refuse: '提交被拒绝' }],
  ])('reads an answer of the service: %s', (_, envelope, expected) => {
    expect(sendOutcome(envelope)).toEqual(expected)
  })

  it('tells an unreachable service from a refusing one', () => {
    expect([OK, OFFLINE, { ok: false, code: -500 }, LATE, { ok: false, code: -100 }].map(isUnreachable)).toEqual([false, true, true, false, false])
  })

  it('queues new answers while others wait, not behind refused ones', () => {
    expect(mustQueue([])).toBe(false)
    expect(mustQueue([{ seq: 1, state: REFUSED }])).toBe(false)
    expect(
      mustQueue([
        { seq: 1, state: REFUSED },
        { seq: 2, state: WAITING },
      ]),
    ).toBe(true)
  })

  it('sends in the order given and drops each once sent', async () => {
    const box = memoryOutbox([{ params: { n: 'a' } }, { params: { n: 'b' } }, { params: { n: 'c' } }])
    box.rows.reverse() // the store's order is not the answers' order
    const sent = []
    const sender = createOutboxSender({ store: box.store, send: async (params) => (sent.push(params.n), OK) })
    expect(await sender.flush()).toEqual({ sent: 3, refused: 0, stopped: false })
    expect(sent).toEqual(['a', 'b', 'c'])
    expect(box.rows).toEqual([])
  })

  it('stops at an unreachable service and keeps the rest in order', async () => {
    const box = memoryOutbox([{ params: { n: 'a' } }, { params: { n: 'b' } }, { params: { n: 'c' } }])
    const answers = [OK, OFFLINE]
    const sent = []
    const sender = createOutboxSender({ store: box.store, send: async (params) => (sent.push(params.n), answers.shift() ?? OK) })
    expect(await sender.flush()).toEqual({ sent: 1, refused: 0, stopped: true })
    expect(box.rows.map((row) => row.params.n)).toEqual(['b', 'c'])
    // the service is back: the rest leaves, the stopped one first
    expect(await sender.flush()).toEqual({ sent: 2, refused: 0, stopped: false })
    expect(sent).toEqual(['a', 'b', 'b', 'c'])
  })

  it('sends each answer once when passes overlap', async () => {
    const box = memoryOutbox([{ params: { n: 'a' } }, { params: { n: 'b' } }])
    const sent = []
    const slow = (params) => new Promise((resolve) => setTimeout(() => resolve((sent.push(params.n), OK)), 5))
    const sender = createOutboxSender({ store: box.store, send: slow })
    await Promise.all([sender.flush(), sender.flush(), sender.flush()])
    expect(sent).toEqual(['a', 'b'])
  })

  it('marks a refused answer, goes on with the next, and never sends it again', async () => {
    const box = memoryOutbox([{ params: { n: 'late' } }, { params: { n: 'b' } }])
    const sent = []
    const sender = createOutboxSender({ store: box.store, send: async (params) => (sent.push(params.n), params.n === 'late' ? LATE : OK) })
    expect(await sender.flush()).toEqual({ sent: 1, refused: 1, stopped: false })
    expect(await sender.flush()).toEqual({ sent: 0, refused: 0, stopped: false })
    expect(sent).toEqual(['late', 'b'])
    expect(box.rows).toEqual([expect.objectContaining({ state: REFUSED, reason: '考试时间已到，不能再作答', told: false })])
    expect(untoldRefusals(box.rows)).toHaveLength(1)
    expect(untoldRefusals([{ ...box.rows[0], told: true }])).toEqual([])
  })
})
