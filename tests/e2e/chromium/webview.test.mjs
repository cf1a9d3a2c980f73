// The in-app web page in Chromium: the frame under the navigation bar, the
// share attribution id added to the address, the title read from the
// embedded document, and navigation messages that count only when they come
// from the frame's own window.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack } from '../lib/stack.mjs'
import { launchBrowser, openClient } from '../lib/browser.mjs'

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
    await page.waitForFunction(() => document.querySelector('.k-page:not([style*="display: none"]) .k-navbar__title')?.textContent === '题库 & 资料 中中 <新>')

    // the frame fills the page under the navigation bar
    const box = await frame.boundingBox()
    const bar = await page.locator('.k-page:visible .k-navbar').boundingBox()
    assert.equal(Math.round(box.y), Math.round(bar.y + bar.height))
    assert.equal(Math.round(box.width), 964)
    assert.equal(Math.round(box.y + box.height), 900)

    // the same message from the client's own window is ignored
    await page.evaluate(() =>
      window.postMessage({ type: 'WEB_INVOKE_APPSERVICE', data: { name: 'navigateTo', arg: { url: '/pages/login/index' } } }, '*'),
    )
    await page.waitForTimeout(500)
    assert.match(await page.evaluate(() => location.hash), /^#\/pages\/webview\/index/)

    await page.frameLocator('.k-page:visible [data-test="webview-frame"]').locator('#go').click()
    await page.waitForFunction(() => location.hash === '#/pages/multiple_account/index?login_key=from-frame')
  } finally {
    await browser.close()
  }
})

test('an address that is not a web address is shown without reading a title', async () => {
  const browser = await launchBrowser()
  try {
    const page = await openClient(browser.context, stack, {
      hash: `#/pages/webview/index?url=${encodeURIComponent('about:blank')}`,
    })
    const frame = page.locator('.k-page:visible [data-test="webview-frame"]')
    await frame.waitFor()
    assert.equal(await frame.getAttribute('src'), 'about:blank')
    await page.waitForTimeout(300)
    assert.equal(await page.locator('.k-page:visible .k-navbar__title').textContent(), '')
  } finally {
    await browser.close()
  }
})
