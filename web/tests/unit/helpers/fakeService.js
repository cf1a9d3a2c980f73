// A faked service and router for page tests: the pages run unchanged and
// their calls are answered from a table (endpoint path → answer body, or a
// function of the sent parameters giving one; an Error is a transport
// failure). Registers its own beforeEach/afterEach.
import { afterEach, beforeEach, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { clientConfig } from '../../../src/core/config/service.js'
import { installRouter, platform } from '../../../src/framework/index.js'
import { fakePlatform } from './platform.js'

const RELAY = 'http://127.0.0.1:27777/'

export function useFakeService(root = {}) {
  let fake
  let answers = {}
  let savedRoot
  const mounted = []
  const service = {
    router: null,
    // Adds answers; later tables win for the same endpoint.
    serve(table) {
      answers = { ...answers, ...table }
    },
    open(component) {
      const wrapper = mount(component)
      mounted.push(wrapper)
      return wrapper
    },
    toasts: () => platform.showToast.mock.calls.map(([options]) => options.title),
    sentTo: (path) =>
      platform.request.mock.calls
        .map(([c]) => c)
        .filter((c) => c.url.endsWith(`/${path}`))
        .map((c) => c.data),
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    fake = fakePlatform()
    savedRoot = { ...clientConfig.root }
    Object.assign(clientConfig.root, { path: `${RELAY}wxcx/`, api_path: `${RELAY}api/`, image: RELAY }, root)
    answers = {}
    platform.request.mockImplementation(async ({ url, data }) => {
      const path = url.replace(/^http:\/\/127\.0\.0\.1:27777\/(api|wxcx)\//, '')
      let body = answers[path]
      if (typeof body === 'function') body = body(data)
      if (body instanceof Error) throw { errMsg: 'request:fail' }
      if (body === undefined) throw new Error(`unexpected call ${path}`)
      return { data: body, statusCode: 200, header: {} }
    })
    service.router = {
      navigateTo: vi.fn(async () => ({})),
      redirectTo: vi.fn(async () => ({})),
      switchTab: vi.fn(async () => ({})),
      reLaunch: vi.fn(async () => ({})),
      navigateBack: vi.fn(async () => ({})),
      top: () => null,
    }
    installRouter(service.router)
  })
  afterEach(() => {
    while (mounted.length) mounted.pop().unmount()
    fake.restore()
    Object.assign(clientConfig.root, savedRoot)
    installRouter(null)
    vi.useRealTimers()
  })
  return service
}
