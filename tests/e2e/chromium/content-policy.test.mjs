// The client's content policy in Chromium, as the host sends it: the client
// itself runs (every other suite fails on a refusal), while script the page
// did not bring along — inline, from another host, by eval, in a javascript:
// frame — does not run, and each attempt is refused by name.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack } from '../lib/stack.mjs'
import { launchBrowser, openClient } from '../lib/browser.mjs'
import { ensureDist, readContentPolicy } from '../lib/web-client.mjs'

const FOREIGN = 'http://scripts.kavio.test'
const stack = useStack()

test('every file of the client comes with the policy its build wrote', async () => {
  const policy = readContentPolicy(ensureDist())
  assert.match(policy, /(^|; )script-src 'self'(;|$)/)
  for (const path of ['/index.html', '/first-paint.js', '/pages/home/index', '/static/no-such-file.png']) {
    const response = await fetch(`${stack.webOrigin}${path}`)
    assert.equal(response.headers.get('content-security-policy'), policy, path)
  }
})

test('script the client did not bring does not run, and each attempt is refused', async () => {
  const browser = await launchBrowser()
  try {
    await browser.context.route(`${FOREIGN}/**`, (route) =>
      route.fulfill({ status: 200, headers: { 'Content-Type': 'text/javascript' }, body: 'window.__ran = (window.__ran || []).concat("foreign")' }),
    )
    const page = await openClient(browser.context, stack, { hash: '#/pages/login/index' })
    await page.locator('.k-page:visible').first().waitFor()
    assert.deepEqual(browser.takePolicyViolations(), [], 'the client itself runs under the policy')

    const attempts = await page.evaluate(async (foreign) => {
      const settle = () => new Promise((resolve) => setTimeout(resolve, 300))
      const inline = document.createElement('script')
      inline.textContent = 'window.__ran = (window.__ran || []).concat("inline")'
      document.head.append(inline)
      const remote = document.createElement('script')
      remote.src = `${foreign}/x.js`
      document.head.append(remote)
      const handler = document.createElement('img')
      handler.setAttribute('onerror', 'window.__ran = (window.__ran || []).concat("handler")')
      handler.src = 'data:,'
      document.body.append(handler)
      const frame = document.createElement('iframe')
      frame.src = 'javascript:parent.__ran = (parent.__ran || []).concat("javascript frame")'
      document.body.append(frame)
      // eval as the page itself would call it: the driver's own evaluation
      // is allowed eval, a task the page runs later is not
      const evaluated = await new Promise((resolve) =>
        setTimeout(() => {
          try {
            resolve(String(eval('"ran"')))
          } catch {
            resolve('refused')
          }
        }),
      )
      const made = await new Promise((resolve) =>
        setTimeout(() => {
          try {
            resolve(String(new Function('return "ran"')()))
          } catch {
            resolve('refused')
          }
        }),
      )
      setTimeout('window.__ran = (window.__ran || []).concat("timer text")')
      const style = document.createElement('style')
      style.textContent = 'body { --kavio-probe: injected }'
      document.head.append(style)
      await settle()
      return { ran: window.__ran ?? [], evaluated, made, styled: getComputedStyle(document.body).getPropertyValue('--kavio-probe') }
    }, FOREIGN)
    assert.deepEqual(attempts, { ran: [], evaluated: 'refused', made: 'refused', styled: '' })

    const refused = browser.takePolicyViolations().map((v) => `${v.directive} ${v.blocked}`)
    for (const expected of [
      'script-src-elem inline',
      `script-src-elem ${FOREIGN}/x.js`,
      'script-src-attr inline',
      'script-src eval',
      'style-src-elem inline',
    ]) {
      assert.ok(refused.includes(expected), `${expected} not among ${JSON.stringify(refused)}`)
    }
  } finally {
    await browser.close()
  }
})
