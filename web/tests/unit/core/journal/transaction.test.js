import 'fake-indexeddb/auto'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { platform } from '../../../../src/framework/platform/index.js'
import { keepAndSendAnswer, journalLine, startJournal, UNWRITABLE_TEXTS } from '../../../../src/core/journal/index.js'
import { journalStore } from '../../../../src/core/journal/index.js'
const { journalContents, journalDb, outboxEntries } = journalStore
import { rescheduled } from '../../../../src/core/journal/rules/due.js'
import { fakePlatform } from '../../helpers/platform.js'
import { fakeService, given, until } from './service.js'

let fake
let service
let n = 0
const account = () => `${(n += 1) + 7000}`
beforeEach(() => {
  let clock = 1700000000000 + n * 1e6
  fake = fakePlatform({ now: () => (clock += 1000) })
  service = fakeService()
})
afterEach(() => {
  vi.restoreAllMocks()
  service.signOut()
  fake.restore()
})

async function signedIn() {
  const a = account()
  service.signIn(a, `s-${a}`)
  await startJournal()
  return a
}

// A journal the disk has no room for: every write of an answer aborts as
// the browser aborts it.
function fullDisk() {
  return vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function () {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError')
  })
}

describe("an answer's transaction: all of it or nothing", () => {
  it.each([
    ['the service answers', true],
    ['the service is down, then back', false],
  ])('a schedule that cannot be worked out leaves no row and sends the answer exactly once: %s', async (_, up) => {
    const a = await signedIn()
    // an imported schedule in a state the scheduler does not know
    const card = { ...rescheduled(null, 51, false, platform.now()), state: 99 }
    await (await journalDb(a)).put('questions', { id: 51, card })
    service.up = up
    await keepAndSendAnswer(given(51, 'B'))
    expect(await outboxEntries(a)).toEqual([])
    expect((await journalContents(a)).answers).toEqual([])
    if (!up) {
      expect(journalLine.waiting).toBe(1)
      service.up = true
      await startJournal()
      await startJournal()
    }
    expect(service.received.map((r) => r.id)).toEqual(['51'])
    // a journal that could be written was never said to be broken
    expect(platform.showModal).not.toHaveBeenCalled()
  })

  it('a full disk is told once; its answers wait in memory and leave once each, in order with the kept ones', async () => {
    const a = await signedIn()
    service.up = false
    await keepAndSendAnswer(given(61))
    const put = fullDisk()
    await keepAndSendAnswer(given(62))
    await keepAndSendAnswer(given(63))
    put.mockRestore()
    await keepAndSendAnswer(given(64))
    expect(platform.showModal).toHaveBeenCalledTimes(1)
    expect(platform.showModal.mock.calls[0][0].content).toBe(UNWRITABLE_TEXTS.quota)
    expect(journalLine.waiting).toBe(4)
    expect((await outboxEntries(a)).map((e) => e.params.chapter_question_id)).toEqual([61, 64])

    service.up = true
    await startJournal()
    await until(() => journalLine.waiting === 0, 'nothing waits')
    await startJournal()
    expect(service.received.map((r) => r.id)).toEqual(['61', '62', '63', '64'])
  })
})
