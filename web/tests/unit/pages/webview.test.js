import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import WebviewPage from '../../../src/pages/webview/index.vue'
import { platform } from '../../../src/framework/platform/index.js'
import { fakePlatform } from '../helpers/platform.js'

let restore
beforeEach(() => {
  ;({ restore } = fakePlatform())
})
afterEach(() => restore())

async function open(url) {
  const page = mount(WebviewPage, { attachTo: document.body })
  page.vm.onLoad({ url })
  await flushPromises()
  return page
}

describe('the in-app web page', () => {
  it.each(['javascript:alert(1)', ' JavaScript :alert(1)', 'data:text/html,<b>x</b>', 'about:blank', '//evil.example/', ''])(
    '%j: says it cannot open it, frames nothing and reads no title',
    async (url) => {
      const page = await open(url)
      try {
        expect(page.find('iframe').exists()).toBe(false)
        expect(page.find('[data-test="webview-refused"]').text()).toContain('无法打开此地址')
        if (url) expect(page.find('[data-test="webview-refused-address"]').element.textContent).toBe(url)
        expect(platform.request).not.toHaveBeenCalled()
      } finally {
        page.unmount()
      }
    },
  )

  it('frames a web address in a sandbox without a referrer and reads its title', async () => {
    platform.request.mockResolvedValueOnce({ data: '<title>协议</title>', statusCode: 200, header: {} })
    const page = await open('https://svc.example/m/agreement?x=1')
    try {
      const frame = page.find('iframe')
      expect(frame.attributes('src')).toBe('https://svc.example/m/agreement?x=1')
      expect(frame.attributes('sandbox').split(' ').sort()).toEqual(['allow-forms', 'allow-popups', 'allow-same-origin', 'allow-scripts'])
      expect(frame.attributes('referrerpolicy')).toBe('no-referrer')
      expect(page.find('[data-test="webview-refused"]').exists()).toBe(false)
      expect(platform.request).toHaveBeenCalledWith({ url: 'https://svc.example/m/agreement?x=1', method: 'GET' })
      expect(frame.attributes('title')).toBe('协议')
    } finally {
      page.unmount()
    }
  })
})
