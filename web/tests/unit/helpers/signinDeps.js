// Fake collaborators for the sign-in and account-choice pages: a session, a
// service answering from queues, and recording navigation and toasts.
import { vi } from 'vitest'
import { signinCalls } from '../../../src/core/api/session.js'

export const ok = (data) => Promise.resolve({ data, statusCode: 200, header: {} })

export function loginDeps({ accepted = true, activate = true, qr, results = [] } = {}) {
  const stored = { sid: '', accepted }
  const session = {
    getProtocolAccepted: () => stored.accepted,
    acceptProtocolAndActivate: vi.fn(async () => {
      stored.accepted = true
      return activate
    }),
    tryActivateDevice: vi.fn(async () => activate),
    getLastActivationErrorMessage: () => '网络未就绪，请确认模拟器或手机已联网后重试',
    setDeviceSid: vi.fn((sid) => (stored.sid = sid)),
  }
  const queue = [...results]
  const transport = {
    postApiRequest: vi.fn((path) => {
      if (path === 'home_uni/scan_login_qrcode')
        return typeof qr === 'function' ? qr() : ok(qr ?? { error_code: 0, qr_code_url: 'http://svc/qr/1.svg', scan_key: 'tok1' })
      const next = queue.length > 1 ? queue.shift() : queue[0]
      return typeof next === 'function' ? next() : ok(next ?? { error_code: 0, status: 'waiting' })
    }),
  }
  return {
    stored,
    session,
    transport,
    api: signinCalls(transport),
    navigate: vi.fn(),
    openWebview: vi.fn(),
    checkUpdate: vi.fn(async () => ({ supported: false, hasUpdate: false, blocking: false })),
    toast: vi.fn(),
    showLoading: vi.fn(),
    hideLoading: vi.fn(),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (t) => clearInterval(t),
    log: () => {},
  }
}

export const resultCalls = (deps) => deps.transport.postApiRequest.mock.calls.filter(([path]) => path === 'home_uni/scan_login_result')
