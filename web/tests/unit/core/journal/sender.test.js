import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushOutbox, keepAndSendAnswer, journalLine, startJournal } from '../../../../src/core/journal/index.js'
import { journalLineText } from '../../../../src/core/journal/line.js'
import { journalStore } from '../../../../src/core/journal/index.js'
const { outboxEntries } = journalStore
import { fakePlatform } from '../../helpers/platform.js'
import { fakeService, given, until } from './service.js'

// Each case has accounts and session ids of its own: the journal keeps its
// outboxes and the accounts it has seen for the life of the page.
let fake
let service
let n = 0
const account = () => `${(n += 1) + 5000}`
const sid = (who, k = 1) => `s-${who}-${k}`
beforeEach(() => {
  let clock = 1700000000000 + n * 1e6
  fake = fakePlatform({ now: () => (clock += 1000) })
  service = fakeService()
})
afterEach(() => {
  service.signOut() // ends the retry timer with the session
  fake.restore()
})

const ids = (...list) => list.map(String)
async function answerAll(questions) {
  for (const id of questions) await keepAndSendAnswer(given(id))
}

describe('the outbox through a session that ends', () => {
  it('an expired sign-in keeps every answer; signed in again as the same account, all arrive once, in order, with the new session', async () => {
    const a = account()
    service.signIn(a, sid(a))
    await startJournal()
    service.up = false
    await answerAll([11, 12, 13])
    expect(journalLine.waiting).toBe(3)

    // back, but the session expired meanwhile: the service says so and hands a guest id
    service.up = true
    service.expire(sid(a))
    await startJournal()
    await until(() => journalLine.signIn, 'the line says the answers wait for sign-in')
    expect(journalLineText(journalLine)).toBe('3 个答案登录后自动提交')
    expect(service.received).toEqual([])
    expect((await outboxEntries(a)).map((e) => e.state)).toEqual(['waiting', 'waiting', 'waiting'])

    service.signIn(a, sid(a, 2))
    await until(() => service.received.length === 3, 'the three arrive')
    expect(service.received).toEqual(ids(11, 12, 13).map((id) => ({ account: a, sid: sid(a, 2), id })))
    await until(() => journalLine.waiting === 0, 'the line goes')
    expect(await outboxEntries(a)).toEqual([])
  })

  it('sign-out with answers waiting: the next account neither sends nor sees them; they go when their account comes back', async () => {
    const [a, b] = [account(), account()]
    service.signIn(a, sid(a))
    await startJournal()
    service.up = false
    await answerAll([21, 22])
    service.signOut()
    expect(journalLine.waiting).toBe(0)
    service.up = true

    service.signIn(b, sid(b))
    await until(() => journalLine.waiting === 0, "the next account's line is its own")
    await answerAll([31, 32])
    // a late retry of the first account's outbox sends nothing under this session
    await flushOutbox(a)
    expect(journalLine.waiting).toBe(0)
    expect(service.received).toEqual(ids(31, 32).map((id) => ({ account: b, sid: sid(b), id })))
    service.signOut()

    service.signIn(a, sid(a, 2))
    await until(() => service.idsOf(a).length === 2, "the first account's answers arrive")
    expect(service.received.slice(2)).toEqual(ids(21, 22).map((id) => ({ account: a, sid: sid(a, 2), id })))
  })

  it('signed out while the outbox is being sent: the answer on the wire lands, the next ones wait for their account', async () => {
    const [a, b] = [account(), account()]
    service.signIn(a, sid(a))
    await startJournal()
    service.up = false
    await answerAll([41, 42, 43])
    service.up = true
    let open
    service.gate = new Promise((resolve) => (open = resolve))
    // the learner signs out, and the next one in, while the first answer travels
    service.onAnswer = () => {
      service.onAnswer = null
      service.signOut()
      service.signIn(b, sid(b))
      open()
    }
    const pass = startJournal()
    await until(() => service.received.length === 1, 'the answer on the wire lands')
    await pass
    await startJournal()
    service.gate = null
    expect(service.received).toEqual([{ account: a, sid: sid(a), id: '41' }])
    expect((await outboxEntries(a)).map((e) => e.state)).toEqual(['waiting', 'waiting'])

    service.signIn(a, sid(a, 2))
    await until(() => service.received.length === 3, 'the rest arrives')
    expect(service.received.slice(1)).toEqual(ids(42, 43).map((id) => ({ account: a, sid: sid(a, 2), id })))
  })
})
