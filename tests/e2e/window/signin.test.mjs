// Sign-in in the real Kavio window (automation build, Xvfb, WebKitWebDriver)
// against the stand-in service: a new learner activates, accepts the
// agreement, signs in with the simulated phone and reaches the home tab; a
// restart of the window keeps the signed-in session.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { waitFor, openWindow, closeWindow } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { HOME_ROUTE, LOGIN_HASH, isSignedInSid, phoneConfirms, phoneScans, tokenOfQrImage } from '../lib/signin.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let driver
let stack

before(async () => {
  env = await startWindowStack('signin')
  ;({ driver, stack } = env)
})

after(async () => {
  await env?.stop()
})

const openKavio = () => openWindow(driver, binary)
const closeKavio = (session) => closeWindow(session, binary)

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)
const storedSid = (session) => session.execute("const raw = localStorage.getItem('device_sid_0'); return raw === null ? null : JSON.parse(raw)")
const visible = (selector) => `document.querySelector('.k-page:not([style*="display: none"]) ${selector}')`
const statusIs = (text) => `return ${visible('[data-test="qr-status"]')}?.textContent.trim() === ${JSON.stringify(text)}`

// The page stack reports an address it has no page for; while the home page
// is not part of the build, that report is how the window shows it switched
// to the home tab.
const RECORD_WARNINGS = `if (!window.__kavioWarnings) {
  window.__kavioWarnings = []
  const warn = console.warn.bind(console)
  console.warn = (...args) => { window.__kavioWarnings.push(args.map(String).join(' ')); warn(...args) }
}`
const wentHome = `return location.hash.startsWith('#${HOME_ROUTE}') ||
  (window.__kavioWarnings || []).some((line) => line.includes('no page at ${HOME_ROUTE}'))`

test('a new learner signs in with the simulated phone in the window, and a restart keeps the session', async () => {
  let sid
  const first = await openKavio()
  try {
    assert.equal(await first.url().then((u) => u.split('#')[0]), 'shell://localhost/index.html')
    await waitFor(first, `return location.hash === ${JSON.stringify(LOGIN_HASH)}`, { timeout: 20000 })
    const active = calls('devices/active')
    assert.equal(active.length, 1, `activated once through the window relay; the service saw ${JSON.stringify(stack.requests().map((r) => r.path))}; window output:\n${driver.output()}\nsid ${await storedSid(first)}`)
    assert.equal(active[0].headers.Country, '4')
    assert.match(active[0].body.dno, /^[0-9a-f]{34}$/)
    assert.equal(active[0].body.pf, 'windows')
    await first.execute(RECORD_WARNINGS)

    // the agreement is a popup drawn over the whole window, outside the page
    await waitFor(first, `return document.querySelector('.k-popup .login__dialog') !== null`)
    assert.equal(await first.execute(`return document.querySelector('.k-popup .login__dialog-title').textContent.trim()`), '欢迎使用Kavio')
    await first.execute(`document.querySelector('.k-popup .login__agree').click()`)
    await waitFor(first, `const img = ${visible('.login__qr-img')}; return !!img && img.complete && img.naturalWidth > 0`, { timeout: 15000 })
    await waitFor(first, statusIs('请使用手机端扫码登录'))
    const token = tokenOfQrImage(await first.execute(`return ${visible('.login__qr-img')}.getAttribute('src')`))

    await phoneScans(stack.serviceOrigin, token)
    await waitFor(first, statusIs('已扫码，请在手机端确认登录'), { timeout: 6000 })
    await phoneConfirms(stack.serviceOrigin, token)
    await waitFor(first, wentHome, { timeout: 10000 })
    sid = await storedSid(first)
    assert.ok(isSignedInSid(sid), `a signed-in session id is stored: ${sid}`)
  } finally {
    await closeWindow(first)
  }

  const before = { active: calls('devices/active').length, qr: calls('home_uni/scan_login_qrcode').length }
  const second = await openKavio()
  try {
    await second.execute(RECORD_WARNINGS)
    await waitFor(second, wentHome, { timeout: 10000 })
    assert.equal(await storedSid(second), sid, 'the profile kept the session id')
    assert.notEqual(await second.execute('return location.hash'), LOGIN_HASH)
    assert.equal(calls('devices/active').length, before.active, 'no new activation')
    assert.equal(calls('home_uni/scan_login_qrcode').length, before.qr, 'no new QR code')
  } finally {
    await closeWindow(second)
  }
})
