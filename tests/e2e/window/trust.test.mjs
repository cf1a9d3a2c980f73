// What the real window trusts (automation build, Xvfb, WebKitWebDriver,
// the stand-in service): every file of the private origin carries the
// client's content policy and the web view enforces it, and the in-app web
// page frames only web pages — opened directly or asked for by a framed
// page's message — while anything else is refused and nothing of it runs.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { join } from 'node:path'
import { openWindow, waitFor, closeWindow } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { ensureDist, readContentPolicy, webviewAddressCases } from '../lib/web-client.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let poster
let posterOrigin
let session

// A page of another site that posts, once loaded, the message its fragment
// holds, then keeps saying it has (so a listener added late still hears it).
const POSTER = `<!doctype html><meta charset="utf-8"><title>poster</title>
<script>parent.postMessage(JSON.parse(decodeURIComponent(location.hash.slice(1))), '*'); setInterval(() => parent.postMessage('kavio-test-posted', '*'), 100)</script>`

before(async () => {
  env = await startWindowStack('trust')
  poster = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html; charset=utf-8')
    res.end(POSTER)
  })
  await new Promise((resolve) => poster.listen(0, '127.0.0.1', resolve))
  posterOrigin = `http://127.0.0.1:${poster.address().port}`
  session = await openWindow(env.driver, binary)
})

after(async () => {
  if (session) await closeWindow(session, binary)
  await new Promise((resolve) => (poster ? poster.close(resolve) : resolve()))
  await env?.stop()
})

const TOP = `[...document.querySelectorAll('.k-page')].filter((p) => !/display: none/.test(p.getAttribute('style') || '')).at(-1)`
const webviewHash = (address) => `#/pages/webview/index?url=${encodeURIComponent(address)}`
const posterAddress = (url) =>
  `${posterOrigin}/poster.html#${encodeURIComponent(JSON.stringify({ type: 'WEB_INVOKE_APPSERVICE', data: { name: 'navigateTo', arg: { url } } }))}`

// Opens the client afresh at `hash`: a new document (a change of the
// fragment alone is read as going back), told apart by its query. (A framed
// page there may move the client on at once.)
let opened = 0
async function reopenAt(hash) {
  opened += 1
  await session.execute(`location.assign('/index.html?trust=' + arguments[1] + arguments[0])`, [hash, opened])
  await waitFor(session, `return location.search === '?trust=${opened}' && document.querySelector('#app')?.children.length > 0 && ${TOP} !== undefined`)
}

test('every file of the private origin carries the content policy, and an inline script does not run', async () => {
  const policy = readContentPolicy(ensureDist())
  const headers = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     Promise.all(['/index.html', '/first-paint.js', '/pages/home/index'].map((p) => fetch(p).then((r) => r.headers.get('content-security-policy'))))
       .then(done, (e) => done('failed: ' + e))`,
  )
  assert.deepEqual(headers, [policy, policy, policy])

  const attempt = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const refused = []
     document.addEventListener('securitypolicyviolation', (e) => refused.push(e.effectiveDirective + ' ' + e.blockedURI))
     const script = document.createElement('script')
     script.textContent = 'window.__kavioRan = "inline"'
     document.head.append(script)
     const style = document.createElement('style')
     style.textContent = 'body { --kavio-probe: injected }'
     document.head.append(style)
     setTimeout(() => done({ ran: window.__kavioRan ?? null, styled: getComputedStyle(document.body).getPropertyValue('--kavio-probe'), refused }), 300)`,
  )
  assert.equal(attempt.ran, null)
  assert.equal(attempt.styled, '')
  assert.ok(
    attempt.refused.some((r) => r.startsWith('script-src')),
    JSON.stringify(attempt.refused),
  )
})

test('the in-app web page frames only web pages, opened directly or by a framed page; the rest is refused and does not run', async () => {
  const ok = `${env.stack.serviceOrigin}/m/agreement/service`
  for (const { name, address, framed } of webviewAddressCases(ok)) {
    for (const direct of [true, false]) {
      const hash = webviewHash(address)
      if (direct) await reopenAt(hash)
      else {
        await reopenAt(webviewHash(posterAddress(hash.slice(1))))
        await waitFor(session, `return location.hash === ${JSON.stringify(hash)}`)
      }
      const seen = await waitFor(
        session,
        `const top = ${TOP}
         const frame = top.querySelector('[data-test="webview-frame"]')
         const refused = top.querySelector('[data-test="webview-refused"]')
         if (!frame && !refused) return null
         return { src: frame ? frame.getAttribute('src') : null, sandbox: frame ? frame.getAttribute('sandbox') : null,
                  refused: refused ? refused.innerText.replace(/\\s+/g, ' ').trim() : null, ran: window.__kavioRan ?? null }`,
      )
      const label = `${name} ${direct ? 'opened directly' : "asked for by a framed page's message"}: ${JSON.stringify(seen)}`
      assert.equal(seen.ran, null, label)
      if (framed) {
        assert.equal(seen.src, new URL(address).href, label)
        assert.equal(seen.sandbox, 'allow-scripts allow-forms allow-same-origin allow-popups', label)
      } else {
        assert.equal(seen.src, null, label)
        assert.equal(seen.refused, `无法打开此地址 ${address}`.replace(/\s+/g, ' ').trim(), label)
      }
    }
  }
})

test("a framed page's message naming any of those addresses as a page is ignored", async () => {
  const ok = `${env.stack.serviceOrigin}/m/agreement/service`
  for (const { name, address } of webviewAddressCases(ok)) {
    const hash = webviewHash(posterAddress(address))
    await reopenAt(hash)
    // the poster says when it has posted; a navigation would have begun by then
    await session.executeAsync(
      `const done = arguments[arguments.length - 1]
       addEventListener('message', (e) => e.data === 'kavio-test-posted' && setTimeout(done, 300))`,
    )
    const state = await session.execute(`return { hash: location.hash, ran: window.__kavioRan ?? null }`)
    assert.deepEqual(state, { hash, ran: null }, name)
  }
})
