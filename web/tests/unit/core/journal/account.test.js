import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { platform } from '../../../../src/framework/platform/index.js'
import { journalAccount } from '../../../../src/core/journal/index.js'
import { fakePlatform } from '../../helpers/platform.js'

let fake
let sids = 0
beforeEach(() => {
  fake = fakePlatform()
  // a session id of its own per case: the module remembers the last one seen
  sids += 1
  platform.setStorageSync('device_sid_0', `${sids}s-learner`)
})
afterEach(() => fake.restore())

// users/detail answered after `ms`, with `uid` or a refusal.
function profileAnswers(...uids) {
  platform.request.mockImplementation(async () => {
    await new Promise((resolve) => setTimeout(resolve, 5))
    const uid = uids.shift()
    return { data: uid ? { error_code: 0, data: { uid, nickname: '学员' } } : { error_code: 1, message: '请重新登录' }, statusCode: 200, header: {} }
  })
}

describe("the journal's account", () => {
  it('asks the service once for callers at the same moment, and not again once known', async () => {
    profileAnswers(4201)
    const [a, b] = await Promise.all([journalAccount(), journalAccount()])
    expect([a, b]).toEqual(['4201', '4201'])
    expect(await journalAccount()).toBe('4201')
    expect(platform.request).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['the first session this journal sees: the cached user says who it is', null, [], '4100'],
    ['a session after another one: the cached user may be the one before, the service is asked', { sid: 'earlier-s', account: '4100' }, [4200], '4200'],
  ])('%s', async (_, record, uids, expected) => {
    platform.setStorageSync('mine_user_info_0', { uid: 4100, nickname: '上一位学员' })
    if (record) platform.setStorageSync('journal_account_0', record)
    profileAnswers(...uids)
    expect(await journalAccount()).toBe(expected)
    expect(platform.request).toHaveBeenCalledTimes(uids.length)
  })

  it('asks again after a lookup that found no account', async () => {
    profileAnswers(null, 77)
    expect(await Promise.all([journalAccount(), journalAccount()])).toEqual([null, null])
    expect(await journalAccount()).toBe('77')
    expect(platform.request).toHaveBeenCalledTimes(2)
  })
})
