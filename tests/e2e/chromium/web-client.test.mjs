// The web client in Chromium: the built client boots with a stand-in of the
// host bridge, and the page framework keeps the window's history in step with
// its page stack (on the framework fixture, which has pages of its own).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { ensureDist, installBridge, launchChromium, serveFolder, startFixtureServer } from '../lib/web-client.mjs'

let browser
let dist
let fixture

before(async () => {
  dist = await serveFolder(ensureDist())
  fixture = await startFixtureServer()
  browser = await launchChromium()
})

after(async () => {
  await browser?.close()
  await dist?.close()
  await fixture?.close()
})

async function openBuilt(hash = '') {
  const page = await browser.context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(String(error)))
  await page.addInitScript(installBridge, 'k4v10tst')
  await page.goto(`${dist.origin}/index.html${hash}`)
  await page.waitForSelector('.k-app')
  return { page, errors }
}

test('the built client boots inside the host stand-in', async () => {
  const { page, errors } = await openBuilt()
  assert.equal(await page.title(), 'Tolvi')
  assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN')
  const icons = await page.evaluate(async () => {
    const names = ['tab-home', 'tab-home-active', 'tab-mine', 'tab-mine-active']
    return Promise.all(names.map(async (n) => (await fetch(`/static/icons/${n}.png`)).headers.get('content-type')))
  })
  assert.deepEqual(icons, ['image/png', 'image/png', 'image/png', 'image/png'])
  assert.deepEqual(errors, [])
  await page.close()
})

test('an unknown address opens the start page, or a neutral screen while there is none', async () => {
  const page = await browser.context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(String(error)))
  await page.addInitScript(installBridge, 'k4v10tst')
  // every address the client writes, in order
  await page.addInitScript(() => {
    const written = []
    Object.defineProperty(window, '__written', { value: written })
    for (const name of ['pushState', 'replaceState']) {
      const original = history[name].bind(history)
      history[name] = (state, title, url) => {
        written.push(String(url))
        return original(state, title, url)
      }
    }
  })
  await page.goto(`${dist.origin}/index.html#/pages/nowhere/index?x=1`)
  await page.waitForSelector('.k-app')
  await page.waitForTimeout(300)
  assert.equal(await page.locator('.k-page[data-route="/pages/nowhere/index"]').count(), 0)
  const written = await page.evaluate(() => window.__written)
  if (await page.locator('.k-app__blank').count()) assert.deepEqual(written, [])
  else assert.equal(written[0], '#/pages/start/index')
  assert.deepEqual(errors, [])
  await page.close()
})

const visibleRoutes = (page) =>
  page.$$eval('.k-page', (pages) => pages.filter((p) => p.offsetParent !== null || getComputedStyle(p).display !== 'none').map((p) => p.dataset.route))
const aliveRoutes = (page) => page.$$eval('.k-page', (pages) => pages.map((p) => p.dataset.route))
const hashOf = (page) => new URL(page.url()).hash

test('navigate, the window\'s back, the bar\'s back arrow and tab switches keep stack and address in step', async () => {
  const page = await browser.context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(String(error)))
  await page.goto(`${fixture.origin}/tests/fixtures/framework/index.html#/pages/home/index`)
  await page.waitForSelector('.fx-home__card')

  await page.click('.fx-home__card >> nth=1')
  await page.waitForSelector('.k-page[data-route="/pages/list/index"] .fx-list__row')
  assert.equal(hashOf(page), '#/pages/list/index?from=home')
  assert.deepEqual(await aliveRoutes(page), ['/pages/home/index', '/pages/list/index'])
  assert.deepEqual(await visibleRoutes(page), ['/pages/list/index'])

  await page.goBack()
  await page.waitForFunction(() => !document.querySelector('.k-page[data-route="/pages/list/index"]'))
  assert.equal(hashOf(page), '#/pages/home/index')
  assert.deepEqual(await visibleRoutes(page), ['/pages/home/index'])

  await page.click('.fx-home__card >> nth=0')
  await page.waitForSelector('.k-page[data-route="/pages/list/index"] .k-navbar__back')
  await page.click('.k-page[data-route="/pages/list/index"] .k-navbar__back')
  await page.waitForFunction(() => !document.querySelector('.k-page[data-route="/pages/list/index"]'))
  await page.waitForFunction(() => location.hash === '#/pages/home/index')

  await page.click('.k-tabbar__item >> nth=1')
  await page.waitForSelector('.k-page[data-route="/pages/mine/index"] .fx-list__row')
  assert.equal(hashOf(page), '#/pages/mine/index')
  assert.equal(await page.textContent('.k-tabbar__item--on'), '我的')
  await page.click('.k-tabbar__item >> nth=0')
  await page.waitForFunction(() => location.hash === '#/pages/home/index')
  assert.deepEqual(await aliveRoutes(page), ['/pages/home/index', '/pages/mine/index'])
  assert.deepEqual(await visibleRoutes(page), ['/pages/home/index'])
  assert.deepEqual(errors, [])
  await page.close()
})

test('the shell fits windows from 492 to 964 px wide', async () => {
  const page = await browser.context.newPage()
  await page.goto(`${fixture.origin}/tests/fixtures/framework/index.html#/pages/home/index`)
  await page.waitForSelector('.fx-home__card')
  for (const width of [964, 700, 492]) {
    await page.setViewportSize({ width, height: 800 })
    const box = await page.evaluate(() => {
      const bar = document.querySelector('.k-tabbar').getBoundingClientRect()
      return { scroll: document.documentElement.scrollWidth, barWidth: bar.width, barBottom: bar.bottom }
    })
    assert.ok(box.scroll <= width, `no sideways scrolling at ${width}px`)
    assert.equal(box.barWidth, width)
    assert.equal(box.barBottom, 800)
  }
  await page.close()
})
