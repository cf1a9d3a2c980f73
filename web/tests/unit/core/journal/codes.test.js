import { describe, it, expect } from 'vitest'
import { readEnvelope } from '../../../../src/core/envelope.js'
import { ANSWER_CODES, FATE, answerFate } from '../../../../src/core/answerFate.js'
import { toFailureResponse } from '../../../../src/core/request.js'

// What the request layer hands over for one answer: its decoded body and
// HTTP status (no status for a transport failure).
const response = (data, statusCode = 200) => ({ data, statusCode, header: {} })
const relay = (status, reason) => response({ error_code: -status, error_reason: reason }, status)

describe('the fate of an answer the client must not lose', () => {
  it.each([
    ['success', response({ error_code: 0 }), FATE.taken],
    ['success with the code as text', response({ error_code: '0' }), FATE.taken],
    // the session, not the answer
    ['-99: sign-in or account choice first', response({ error_code: -99, error_url: 'app://users/multiple_account_login' }), FATE.signin],
    ['-100 with the sign-in address', response({ error_code: -100, error_reason: '请先登录', error_url: 'app://users/login' }), FATE.signin],
    ['-100 as text, under data', response({ data: { error_code: ' -100 ' } }), FATE.signin],
    ['-200: the session expired (a guest id rides along)', response({ error_code: -200, error_reason: '登录已过期，请重新登录', sid: 'guest-1' }), FATE.signin],
    // the service was not reached, or broke
    ['a transport failure', toFailureResponse({ errMsg: 'request:fail timeout' }), FATE.network],
    ['HTTP 500 with an HTML page', response('<html><body>Internal Server Error</body></html>', 500), FATE.network],
    ['HTTP 500 with an envelope of its own', response({ error_code: 500, error_reason: '服务内部错误，请稍后重试' }, 500), FATE.network],
    ['HTTP 503 whose envelope looks like a refusal', response({ error_code: 1, error_reason: '维护中' }, 503), FATE.network],
    ['an answer without a code', response({ list: [] }), FATE.network],
    ['an empty body', response(''), FATE.network],
    // the relay's own answers (minus its HTTP status)
    ['relay: the service cannot be reached', relay(502, 'proxy upstream failed: Connection refused'), FATE.network],
    ['relay: the upstream timed out', relay(504, 'Gateway Timeout'), FATE.network],
    ['relay: the request could not be read', relay(400, 'read request body failed'), FATE.network],
    ['relay: a foreign Host', relay(421, 'Misdirected Request'), FATE.network],
    ['relay: a foreign Origin', relay(403, 'Forbidden'), FATE.network],
    ['relay: an address it does not forward', relay(404, 'desktop proxy only supports /api and /wxcx'), FATE.network],
    ['relay: a header too large', relay(431, 'request header too large'), FATE.network],
    ['relay: a refusal newer than this table', relay(418, 'new refusal'), FATE.network],
    // the service read the answer and said no
    ['a refusal of the answer', response({ error_code: 1, error_reason: '考试时间已到，不能再作答' }), FATE.refused],
    ['a refusal with HTTP 400', response({ error_code: 3, error_reason: '参数错误' }, 400), FATE.refused],
    ['a refusal whose code only looks like the relay’s', response({ error_code: -418, error_reason: '题目已删除' }), FATE.refused],
  ])('%s', (_, given, fate) => {
    const envelope = readEnvelope(given)
    expect(envelope.fate).toBe(fate)
    expect(answerFate(envelope).fate).toBe(fate)
  })

  it('gives every fixed code its reason, and holds only the relay’s own codes in its range', () => {
    for (const { code, fate, why } of ANSWER_CODES) {
      expect(why, `code ${code}`).toMatch(/\w{4}/)
      expect(answerFate({ ok: code === 0, code }).fate, `code ${code}`).toBe(fate)
      if (code <= -400 && code >= -599) expect(fate, `code ${code}`).toBe(FATE.network)
    }
    expect(ANSWER_CODES.filter(({ fate }) => fate === FATE.refused)).toEqual([])
  })
})
