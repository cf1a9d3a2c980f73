// The in-app web page in Chromium: the frame under the navigation bar, the
// share attribution id added to the address, the title read from the
// embedded document, navigation messages that count only when they come
// from the frame's own window and name a page of the client, and the
// addresses it frames (web pages only), opened directly and by a framed
// page's message.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack } from '../lib/stack.mjs'
import { launchBrowser, openClient } from '../lib/browser.mjs'
import { webviewAddressCases } from '../lib/web-client.mjs'

const FRAME_ORIGIN = 'http://frame.kavio.test'
// A page of another site that names itself with entities and white space and
// asks the client to open a page when its button is pressed.
const FRAME_DOCUMENT = `<!doctype html><html><head><meta charset="utf-8">
<TITLE data-x="1">  题库 &amp; 资料
   &#x4E2D;&#20013;&nbsp;&lt;新&gt; </TITLE></head><body>
<button id="go" onclick="parent.postMessage({ type: 'WEB_INVOKE_APPSERVICE', data: { name: 'navigateTo', arg: { url: '/pages/multiple_account/index?login_key=from-frame' } } }, '*')">打开</button>
</body></html>`

const stack = useStack()

test('the web page shows the address with the share id, takes the document title and obeys only its own frame', async () => {
  const browser = await launchBrowser()
  try {
    const fetched = []
    await browser.context.route(`${FRAME_ORIGIN}/**`, (route) => {
      fetched.push(route.request().url())
      route.fulfill({
        status: 200,
        headers: { 'Content-Type': 'text/html; charset=utf-8', 'Access-Control-Allow-Origin': '*' },
        body: FRAME_DOCUMENT,
      })
    })
    const address = `${FRAME_ORIGIN}/doc.html?a=1&b=%E4%B8%AD`
    const page = await openClient(browser.context, stack, {
      hash: `#/pages/webview/index?url=${encodeURIComponent(address)}`,
      storage: { share_history_id0: JSON.stringify('77') },
    })
    const frame = page.locator('.k-page:visible [data-test="webview-frame"]')
    await frame.waitFor()
    assert.equal(await frame.getAttribute('src'), `${address}&share_history_id=77`)
    assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts allow-forms allow-same-origin allow-popups')
    assert.equal(await frame.getAttribute('referrerpolicy'), 'no-referrer')
    await page.waitForFunction(() => document.querySelector('.k-page:not([style*="display: none"]) .k-navbar__title')?.textContent === '题库 & 资料 中中 <新>')

    // the frame fills the page under the navigation bar
    const box = await frame.boundingBox()
    const bar = await page.locator('.k-page:visible .k-navbar').boundingBox()
    assert.equal(Math.round(box.y), Math.round(bar.y + bar.height))
    assert.equal(Math.round(box.width), 964)
    assert.equal(Math.round(box.y + box.height), 900)

    // the same message from the client's own window is ignored
    await page.evaluate(() => window.postMessage({ type: 'WEB_INVOKE_APPSERVICE', data: { name: 'navigateTo', arg: { url: '/pages/login/index' } } }, '*'))
    await page.waitForTimeout(500)
    assert.match(await page.evaluate(() => location.hash), /^#\/pages\/webview\/index/)

    await page.frameLocator('.k-page:visible [data-test="webview-frame"]').locator('#go').click()
    await page.waitForFunction(() => location.hash === '#/pages/multiple_account/index?login_key=from-frame')
  } finally {
    await browser.close()
  }
})

// A page of another site that posts, once loaded, the message its
// fragment holds, and then tells the test it has.
const POSTER = `<!doctype html><meta charset="utf-8"><title>poster</title>
<script>parent.postMessage(JSON.parse(decodeURIComponent(location.hash.slice(1))), '*'); parent.postMessage('kavio-test-posted', '*')</script>`
const webviewHash = (address) => `#/pages/webview/index?url=${encodeURIComponent(address)}`
const posterAddress = (name, url) =>
  `${FRAME_ORIGIN}/poster.html#${encodeURIComponent(JSON.stringify({ type: 'WEB_INVOKE_APPSERVICE', data: { name, arg: { url } } }))}`

// A client page whose frames may post; the poster's "done" is noted.
async function posterClient(browser) {
  await browser.context.route(`${FRAME_ORIGIN}/**`, (route) =>
    route.fulfill({ status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: POSTER }),
  )
  const page = await openClient(browser.context, stack, { hash: '#/pages/mine/index' })
  await page.addInitScript(() => window.addEventListener('message', (e) => e.data === 'kavio-test-posted' && (window.__posted = true)))
  return page
}

// What the top page shows: a frame's source or the refusal, and whether
// a refused address ran.
async function shown(page) {
  const top = page.locator('.k-page:visible')
  const frame = top.locator('[data-test="webview-frame"]')
  const refused = top.locator('[data-test="webview-refused"]')
  await frame.or(refused).first().waitFor()
  return {
    hash: await page.evaluate(() => location.hash),
    src: (await frame.count()) ? await frame.getAttribute('src') : null,
    refused: (await refused.count()) ? (await refused.innerText()).replace(/\s+/g, ' ').trim() : null,
    ran: await page.evaluate(() => window.__kavioRan ?? null),
  }
}

test('only web pages are framed, opened directly or by a framed page; anything else is refused and nothing runs', async () => {
  const browser = await launchBrowser()
  try {
    const page = await posterClient(browser)
    const ok = `${stack.serviceOrigin}/m/agreement/service`
    for (const { name, address, framed } of webviewAddressCases(ok)) {
      for (const direct of [true, false]) {
        const hash = webviewHash(address)
        // a fresh load each time: a change of the fragment alone is read as going back
        await page.goto('about:blank')
        if (direct) await page.goto(`${stack.webOrigin}/index.html${hash}`)
        else {
          await page.goto(`${stack.webOrigin}/index.html${webviewHash(posterAddress('navigateTo', hash.slice(1)))}`)
          await page.waitForFunction(() => window.__posted === true)
          await page.waitForFunction((h) => location.hash === h, hash)
        }
        const seen = await shown(page)
        const label = `${name} ${direct ? 'opened directly' : "asked for by a framed page's message"}: ${JSON.stringify(seen)}`
        assert.equal(seen.ran, null, label)
        if (framed) {
          assert.equal(seen.src, new URL(address).href, label)
          assert.equal(seen.refused, null, label)
        } else {
          assert.equal(seen.src, null, label)
          assert.equal(seen.refused, `无法打开此地址 ${address}`.replace(/\s+/g, ' ').trim(), label)
        }
      }
    }
  } finally {
    await browser.close()
  }
})

test("a framed page's message that names no page of the client is ignored", async () => {
  const browser = await launchBrowser()
  try {
    const page = await posterClient(browser)
    const requests = [
      'javascript:top.__kavioRan=1',
      'data:text/html,x',
      `${FRAME_ORIGIN}/pages/mine/index`,
      '//frame.kavio.test/pages/mine/index',
      '/pages/nowhere/index',
    ]
    // (each name is held to the same rule in the unit tests)
    for (const name of ['navigateTo', 'reLaunch']) {
      for (const url of requests) {
        const hash = webviewHash(posterAddress(name, url))
        await page.goto('about:blank')
        await page.goto(`${stack.webOrigin}/index.html${hash}`)
        await page.waitForFunction(() => window.__posted === true)
        // a navigation the client started would have begun by now
        await page.waitForTimeout(200)
        const label = `${name} ${url}`
        assert.equal(await page.evaluate(() => location.hash), hash, label)
        assert.equal(await page.locator('.k-page:visible [data-test="webview-frame"]').count(), 1, label)
        assert.equal(await page.evaluate(() => window.__kavioRan ?? null), null, label)
      }
    }
  } finally {
    await browser.close()
  }
})
