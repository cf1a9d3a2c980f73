// The whole journal through its facade, with nothing of the client around
// it: a fresh IndexedDB (fake-indexeddb) per case, a service whose answers
// each case scripts, a learner who is told through a fake, a clock moved by
// hand and a session that is only what the journal reads of one.
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { beforeEach, describe, expect, it } from 'vitest'
import { openDatabase } from '../../../../src/framework/platform/database.js'
import { readEnvelope } from '../../../../src/core/envelope.js'
import { createJournal, REFUSED_TITLE } from '../../../../src/core/journal/journal.js'
import { journalOpener } from '../../../../src/core/journal/schema.js'
import { until } from './service.js'

const ACCOUNT = '8100'
const SID = 's-8100'
// a morning, so that the minutes a case moves stay in one day
const MORNING = new Date(2026, 2, 10, 9, 0, 0).getTime()
const MINUTE = 60000
const DAY = 86400000

// Timers run only when the clock is moved past them.
function fakeClock(start) {
  let now = start
  let timers = []
  return {
    now: () => now,
    setTimeout: (fn, ms) => {
      const timer = { at: now + ms, fn }
      timers.push(timer)
      return timer
    },
    clearTimeout: (timer) => {
      timers = timers.filter((t) => t !== timer)
    },
    advance(ms) {
      now += ms
      const due = timers.filter((t) => t.at <= now)
      timers = timers.filter((t) => t.at > now)
      for (const t of due) t.fn()
    },
  }
}

// A service whose answer to each question the case sets: 'down' (no
// connection), 'ok', or a refusal's reason. Every attempt is noted.
function fakeService() {
  const service = {
    answers: new Map(),
    attempts: [],
    taken: [],
    down: false,
    send: async (params) => {
      const id = params.chapter_question_id
      service.attempts.push(id)
      if (service.down) return readEnvelope({ errMsg: 'request:fail connection refused' })
      const reason = service.answers.get(id)
      if (reason) return readEnvelope({ data: { error_code: 40001, error_reason: reason }, statusCode: 200 })
      service.taken.push({ id, sid: params.sid })
      return readEnvelope({ data: { error_code: 0 }, statusCode: 200 })
    },
  }
  return service
}

function signedInSession(account, sid) {
  const listeners = []
  let remembered = null
  return {
    sid: () => sid,
    isLogin: () => true,
    isSignedIn: (given) => given === sid,
    onChange: (listener) => listeners.push(listener),
    remembered: () => remembered,
    remember: (seen) => (remembered = seen),
    cachedUser: () => ({ uid: Number(account) }),
    fetchProfile: async () => ({ ok: false }),
  }
}

let clock, service, told, line, journal
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory()
  clock = fakeClock(MORNING)
  service = fakeService()
  told = []
  line = { waiting: 0, signIn: false }
  journal = createJournal({
    openDb: journalOpener(openDatabase),
    send: service.send,
    notify: { modal: (title, text) => told.push({ title, text }), line },
    clock,
    session: signedInSession(ACCOUNT, SID),
  })
})

// One answer as the question session gives it; 'A' is right. The record
// carries what the page keeps on it for itself.
const given = (id, answer = 'A') => ({
  kind: 'practice',
  judged: true,
  question: { id, style_type: 'ATEST', question: `题干 ${id}`, answer: 'A', user_answer: answer, _expand_explain_show: true },
  answer,
  params: { method: 'chapter_questions', chapter_question_id: id, answer },
  title: '第一章',
})
const answerAll = async (answers) => {
  for (const [id, answer] of answers) await journal.keepAndSendAnswer(given(id, answer))
}

describe('the journal behind its facade', () => {
  it('answers kept while the service is down leave once it answers: in order, each once, with the session', async () => {
    await journal.startJournal()
    service.down = true
    await answerAll([
      [1, 'A'],
      [2, 'B'],
      [3, 'A'],
    ])
    expect(line.waiting).toBe(3)
    expect(service.taken).toEqual([])
    expect((await journal.store.outboxEntries(ACCOUNT)).map((e) => e.params.chapter_question_id)).toEqual([1, 2, 3])

    service.down = false
    clock.advance(4000)
    await until(() => line.waiting === 0, 'the outbox empties')
    expect(service.taken).toEqual([1, 2, 3].map((id) => ({ id, sid: SID })))
    expect(await journal.store.outboxEntries(ACCOUNT)).toEqual([])
    // nothing is left to send again
    const attempts = service.attempts.length
    clock.advance(60000)
    await journal.startJournal()
    expect(service.attempts.length).toBe(attempts)
    expect(told).toEqual([])
  })

  it('an answer the service refuses is told once, never sent again, and the ones after it still leave', async () => {
    service.answers.set(2, '考试已结束')
    await journal.startJournal()
    await answerAll([
      [1, 'A'],
      [2, 'A'],
      [3, 'A'],
    ])
    expect(service.taken.map((t) => t.id)).toEqual([1, 3])
    expect(told).toEqual([{ title: REFUSED_TITLE, text: '1 个答案未被接受：考试已结束' }])

    clock.advance(60000)
    await journal.startJournal()
    await journal.flushOutbox(ACCOUNT)
    expect(service.attempts.filter((id) => id === 2)).toHaveLength(1)
    expect(told).toHaveLength(1)
    expect(line.waiting).toBe(0)
  })

  it("a wrong answer's review comes due as the clock moves, and moves on with each right review", async () => {
    await journal.startJournal()
    await answerAll([
      [7, 'B'],
      [8, 'A'],
    ])
    const dueIds = async () => (await journal.dueQuestions()).map((row) => row.id)
    // a wrong answer's first step is a minute away; a right one is never due
    expect(await dueIds()).toEqual([])
    clock.advance(MINUTE)
    expect(await dueIds()).toEqual([7])
    expect(await journal.dueCount()).toBe(1)
    // the copy kept is the question as shown, without the page's own fields
    const [copy] = await journal.dueQuestions()
    expect(copy.record).toEqual({ id: 7, style_type: 'ATEST', question: '题干 7', answer: 'A' })

    // right: the next step, ten minutes on
    await journal.keepReview(copy.record, 'A')
    clock.advance(5 * MINUTE)
    expect(await dueIds()).toEqual([])
    clock.advance(5 * MINUTE)
    expect(await dueIds()).toEqual([7])

    // right again: out of its learning steps, due on a later day
    await journal.keepReview(copy.record, 'A')
    clock.advance(30 * MINUTE)
    expect(await dueIds()).toEqual([])
    let days = 0
    while ((await dueIds()).length === 0 && days < 60) {
      clock.advance(DAY)
      days += 1
    }
    expect(days).toBeGreaterThanOrEqual(1)
    expect(await dueIds()).toEqual([7])
  })
})
