// A question-bank service behind the real request layer for the journal's
// tests: sessions map to accounts, answers are noted with the account and
// session they came under, and the service can be down, slow or expire a
// session the way the stand-in does (-200 with a fresh guest id).
import { platform } from '../../../../src/framework/platform/index.js'
import { setDeviceSid } from '../../../../src/core/session.js'

let guests = 0

export function fakeService() {
  const sessions = new Map() // sid → account
  const expired = new Set()
  const service = {
    up: true,
    received: [], // { account, sid, id }
    // when set, an answer call waits for this promise before it is served
    gate: null,
    onAnswer: null,
    signIn(account, sid) {
      sessions.set(sid, String(account))
      setDeviceSid(sid)
    },
    signOut() {
      guests += 1
      setDeviceSid(`guest-${guests}`)
    },
    expire(sid) {
      expired.add(sid)
    },
    idsOf: (account) => service.received.filter((r) => r.account === String(account)).map((r) => r.id),
  }
  platform.request.mockImplementation(async ({ url, data }) => {
    if (!service.up) throw { errMsg: 'request:fail connection refused' }
    const sid = data?.sid
    if (expired.has(sid)) {
      guests += 1
      return { data: { error_code: -200, error_reason: '登录已过期，请重新登录', sid: `guest-${guests}` }, statusCode: 200, header: {} }
    }
    const account = sessions.get(sid)
    if (!account) return { data: { error_code: -100, error_reason: '请先登录' }, statusCode: 200, header: {} }
    if (url.endsWith('users/detail')) return { data: { error_code: 0, data: { uid: Number(account) } }, statusCode: 200, header: {} }
    if (url.endsWith('questions/answer_question')) {
      service.onAnswer?.(data)
      if (service.gate) await service.gate
      service.received.push({ account, sid, id: String(data.chapter_question_id) })
      return { data: { error_code: 0 }, statusCode: 200, header: {} }
    }
    return { data: { error_code: 0 }, statusCode: 200, header: {} }
  })
  return service
}

// One answer as the question session gives it.
export function given(id, answer = 'A') {
  return {
    kind: 'practice',
    judged: true,
    question: { id, index: 0, style_type: 'ATEST', question: `题干 ${id}`, answer: 'A', explain: '解析' },
    answer,
    params: { method: 'chapter_questions', chapter_question_id: id, answer },
    title: '第一章',
  }
}

// Waits (on the event loop, not the clock) until `check` holds.
export async function until(check, what) {
  for (let i = 0; i < 2000; i += 1) {
    if (await check()) return
    await new Promise((resolve) => setTimeout(resolve, 2))
  }
  throw new Error(`waited in vain: ${what}`)
}
