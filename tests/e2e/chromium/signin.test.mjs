// Sign-in in Chromium against the stand-in service: a new learner from the
// start page through activation, the agreement and the QR code confirmed on
// the simulated phone; guests and signed-in learners at start; the phone with
// two accounts; an expired code; and a service that cannot be reached.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { guestSession, signedInSession } from '../lib/session.mjs'
import {
  LOGIN_HASH,
  expireQrCodes,
  isSignedInSid,
  phoneConfirms,
  phoneScans,
  tokenOfQrImage,
  waitForHomeTab,
  watchConsole,
} from '../lib/signin.mjs'
import { withBrowser, stored, shoot } from '../lib/scenario.mjs'

const AGREEMENT_TEXT = '为了更好的保护您的权益，同时我们遵守相关的监管要求；在使用我们产品之前，请您先阅读并了解《用户协议》和《隐私政策》，以了解用户权利义务和个人信息处理规则。'
const PROMISE_TEXT = '我们承诺已达到业界的信息安全保护水平，确保你的信息安全。如您同意以上内容，请点击“同意”开始使用我们的产品和服务。'

const stack = useStack()

const hashOf = (page) => page.evaluate(() => location.hash)
const loginPage = (page) => page.locator('.k-page:visible .login')
const status = (page) => page.locator('.k-page:visible [data-test="qr-status"]')
const toast = (page, text) => page.locator('.k-toast', { hasText: text })
const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)
const sent = (r) => ({ ...r.query, ...r.body })

async function waitForStatus(page, text, timeout = 10000) {
  await page.waitForFunction(
    (t) => document.querySelector('.k-page:not([style*="display: none"]) [data-test="qr-status"]')?.textContent.trim() === t,
    text,
    { timeout },
  )
}

async function waitForHash(page, prefix, timeout = 15000) {
  await page.waitForFunction((p) => location.hash.startsWith(p), prefix, { timeout })
}

async function qrToken(page) {
  const img = loginPage(page).locator('.login__qr-img')
  await img.waitFor()
  await page.waitForFunction(() => {
    const el = document.querySelector('.k-page:not([style*="display: none"]) .login__qr-img')
    return el && el.complete && el.naturalWidth > 0
  })
  return tokenOfQrImage(await img.getAttribute('src'))
}

test('a new learner activates, accepts the agreement, scans and confirms on the phone, and reaches the home tab', async () => {
  await withBrowser(async (context) => {
    const page = await openClient(context, stack)
    const lines = watchConsole(page)
    await waitForHash(page, LOGIN_HASH)

    // activation: the common payload, form-encoded, with the Country header
    const active = calls('devices/active')
    assert.equal(active.length, 1)
    const form = sent(active[0])
    assert.equal(active[0].method, 'POST')
    assert.equal(active[0].headers.Country, '4')
    assert.match(active[0].headers['Content-Type'], /^application\/x-www-form-urlencoded/)
    assert.deepEqual(
      { code: form.code, an: form.an, pf: form.pf, fr: form.fr, h: form.h, net: form.net, is_tablet: form.is_tablet, mod: form.mod },
      { code: 'kavio', an: '4.0', pf: 'windows', fr: 'market_appstore_02', h: '', net: 'unknown', is_tablet: '0', mod: 'PC' },
    )
    assert.match(form.dno, /^[0-9a-f]{34}$/)
    assert.match(form.ts, /^\d{10}$/)
    assert.ok(form.ver && form.verc, 'the version goes along')
    assert.equal(form.sid, undefined, 'a fresh client has no session id to send')
    const guestSid = await stored(page, 'device_sid_0')
    assert.ok(guestSid && !isSignedInSid(guestSid), `a guest session id is stored: ${guestSid}`)

    // the agreement dialog, with every text
    const dialog = page.locator('.login__dialog')
    await dialog.waitFor()
    assert.equal((await dialog.locator('.login__dialog-title').textContent()).trim(), '欢迎使用Kavio')
    const paragraphs = (await dialog.locator('.login__dialog-text').allTextContents()).map((t) => t.trim())
    assert.deepEqual(paragraphs, [AGREEMENT_TEXT, PROMISE_TEXT])
    assert.equal(await loginPage(page).locator('.login__qr-empty').textContent(), '暂无二维码')
    assert.equal(calls('home_uni/scan_login_qrcode').length, 0, 'no code before the agreement')
    // it opened by itself: the dialog holds the focus, no ring is drawn; a
    // keyboard user's Tab rings the first link
    const focus = () =>
      page.evaluate(() => ({ onDialog: document.activeElement?.getAttribute('role') === 'dialog', outline: getComputedStyle(document.activeElement).outlineStyle }))
    assert.deepEqual(await focus(), { onDialog: true, outline: 'none' })
    await page.keyboard.press('Tab')
    assert.equal(await page.evaluate(() => document.querySelector(':focus-visible')?.textContent), '《用户协议》')
    // tapping the mask does nothing
    await page.locator('.k-popup').click({ position: { x: 5, y: 5 } })
    await dialog.waitFor()
    await shoot(page, 'signin-agreement')

    await dialog.getByRole('button', { name: '同意并继续' }).click()
    await dialog.waitFor({ state: 'detached' })
    const token = await qrToken(page)
    assert.equal(await stored(page, 'protocol_accepted_0'), 1)
    assert.equal((await loginPage(page).locator('.login__tick').textContent()).trim(), '✓')
    await waitForStatus(page, '请使用手机端扫码登录')
    const card = loginPage(page)
    assert.equal((await card.locator('.login__brand').textContent()).trim(), 'Kavio')
    assert.equal((await card.locator('.login__title').textContent()).trim(), '扫码登录')
    assert.equal((await card.locator('.login__hint').textContent()).trim(), '打开Kavioapp->我的->右上角扫码登录')
    assert.deepEqual((await card.locator('.login__actions button').allTextContents()).map((t) => t.trim()), ['刷新登录状态', '重新获取二维码'])
    assert.equal((await card.locator('.login__agreement').textContent()).replace(/\s+/g, ''), '✓登录并同意《用户协议》与《隐私协议》')
    const qrCall = calls('home_uni/scan_login_qrcode').at(-1)
    assert.deepEqual({ type: sent(qrCall).type, sid: sent(qrCall).sid }, { type: '4', sid: guestSid })
    await toast(page, '').waitFor({ state: 'detached' }).catch(() => {})
    await shoot(page, 'signin-qr')

    // the page polls with the code's token
    await page.waitForTimeout(2300)
    const polls = calls('home_uni/scan_login_result')
    assert.ok(polls.length >= 2, `polled ${polls.length} times`)
    assert.ok(polls.every((r) => sent(r).scan_key === token && sent(r).type === '4'))

    await phoneScans(stack.serviceOrigin, token)
    await waitForStatus(page, '已扫码，请在手机端确认登录')
    await phoneConfirms(stack.serviceOrigin, token)
    await toast(page, '登录成功').waitFor({ timeout: 5000 })
    await waitForHomeTab(page, lines)
    const sid = await stored(page, 'device_sid_0')
    assert.ok(isSignedInSid(sid), `a signed-in session id is stored: ${sid}`)
    // polling ended with the sign-in (the service logs a request once it
    // has answered, so let the last line land first)
    await page.waitForTimeout(500)
    const after = calls('home_uni/scan_login_result').length
    await page.waitForTimeout(2500)
    assert.equal(calls('home_uni/scan_login_result').length, after)
  })
})

test('a guest session goes from the start page to sign-in with the home target; a signed-in one straight to the home tab', async () => {
  const guest = await guestSession(stack.serviceOrigin)
  const member = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const before = calls('devices/active').length
    const page = await openClient(context, stack, { storage: guest.storage })
    await waitForHash(page, LOGIN_HASH)
    assert.equal(calls('devices/active').length, before, 'a stored session id needs no activation')
    // the agreement was accepted before: the code comes at once
    await qrToken(page)
    assert.equal(await page.locator('.login__dialog').count(), 0)
  })
  await withBrowser(async (context) => {
    // every address the page stack writes
    await context.addInitScript(() => {
      window.__addresses = []
      for (const method of ['pushState', 'replaceState']) {
        const original = history[method].bind(history)
        history[method] = (state, title, url) => {
          window.__addresses.push(String(url))
          return original(state, title, url)
        }
      }
    })
    const page = await openClient(context, stack, { storage: member.storage })
    const lines = watchConsole(page)
    await waitForHomeTab(page, lines)
    const seen = await page.evaluate(() => window.__addresses)
    assert.ok(seen.length > 0)
    assert.ok(!seen.some((url) => url.includes('/pages/login/')), `never on the sign-in page: ${seen}`)
    assert.equal(await stored(page, 'device_sid_0'), member.sid)
  })
})

test('the phone with two accounts leads to the account choice and on to the home tab', async () => {
  const guest = await guestSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: LOGIN_HASH, storage: guest.storage })
    const lines = watchConsole(page)
    const token = await qrToken(page)
    await phoneScans(stack.serviceOrigin, token)
    await phoneConfirms(stack.serviceOrigin, token, '13800000002')
    await waitForHash(page, '#/pages/multiple_account/index?login_key=')
    const choice = page.locator('.k-page:visible .accounts')
    await choice.getByText('账号选择页面').waitFor()
    const rows = choice.locator('[data-test="account-row"]')
    await rows.nth(1).waitFor()
    assert.equal(await rows.count(), 2)
    const uids = (await choice.locator('.accounts__uid').allTextContents()).map((t) => t.trim())
    assert.ok(uids.every((uid) => /^\d+$/.test(uid)), `uids ${uids}`)
    assert.deepEqual((await choice.locator('.accounts__arrow').allTextContents()).map((t) => t.trim()), ['>', '>'])
    await shoot(page, 'account-choice')

    await rows.nth(1).click()
    await waitForHomeTab(page, lines)
    const choose = calls('users/multiple_account_login').at(-1)
    assert.equal(sent(choose).uid, uids[1])
    assert.match(sent(choose).login_key, /^[0-9a-f]{32}$/)
    assert.ok(isSignedInSid(await stored(page, 'device_sid_0')))
  })
})

test('an expired code says so, stops polling, and a new code can be fetched', async () => {
  const guest = await guestSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: LOGIN_HASH, storage: guest.storage })
    const first = await qrToken(page)
    expireQrCodes(stack.serviceDataDir)
    await waitForStatus(page, '二维码已失效，请重新获取', 6000)
    await page.waitForTimeout(500)
    const polls = calls('home_uni/scan_login_result').length
    await page.waitForTimeout(4500)
    assert.equal(calls('home_uni/scan_login_result').length, polls, 'no polling after the code expired')

    await loginPage(page).getByRole('button', { name: '刷新登录状态' }).click()
    await waitForStatus(page, '二维码已失效，请重新获取')
    await loginPage(page).getByRole('button', { name: '重新获取二维码' }).click()
    await page.waitForFunction(
      (old) => {
        const img = document.querySelector('.k-page:not([style*="display: none"]) .login__qr-img')
        return img && !img.src.includes(old)
      },
      first,
    )
    await waitForStatus(page, '请使用手机端扫码登录')
    const second = await qrToken(page)
    assert.notEqual(second, first)
    await page.waitForTimeout(2300)
    assert.equal(sent(calls('home_uni/scan_login_result').at(-1)).scan_key, second)
  })
})

test('the agreements open in the in-app web page', async () => {
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: LOGIN_HASH })
    const dialog = page.locator('.login__dialog')
    await dialog.waitFor()
    await dialog.getByText('《隐私政策》').click()
    await waitForHash(page, '#/pages/webview/index?url=')
    const src = await page.locator('.k-page:visible [data-test="webview-frame"]').getAttribute('src')
    assert.match(src, /\/m\/agreement\/privacy_policies\?code=kavio&fr=market_appstore_02$/)
    await page.goBack()
    await waitForHash(page, '#/pages/login/index')
    await page.locator('.login__dialog').waitFor()
  })
})

// The activation attempts as the page itself times them.
async function timeActivations(context) {
  await context.addInitScript(() => {
    window.__activations = []
    const original = window.fetch.bind(window)
    window.fetch = (input, init) => {
      const url = String(input && input.url ? input.url : input)
      if (!url.endsWith('/api/devices/active')) return original(input, init)
      const attempt = { start: performance.now(), end: null }
      window.__activations.push(attempt)
      return original(input, init).then(
        (response) => {
          attempt.end = performance.now()
          attempt.outcome = `answer ${response.status}`
          return response
        },
        (error) => {
          attempt.end = performance.now()
          attempt.outcome = `${error && error.name}: ${error && error.message}`
          throw error
        },
      )
    }
  })
}

// Runs last: it stops the service of this suite.
test('with the service stopped the start page still reaches sign-in; with the relay out of reach activation is tried three times', async () => {
  await stack.stopService()
  // The relay answers for the stopped service with its own error: one
  // attempt, and the start goes on.
  await withBrowser(async (context) => {
    await timeActivations(context)
    const page = await openClient(context, stack)
    await waitForHash(page, LOGIN_HASH, 20000)
    const attempts = await page.evaluate(() => window.__activations)
    assert.deepEqual(attempts.map((a) => a.outcome), ['answer 502'])
    assert.equal(await stored(page, 'device_sid_0'), null)
    const dialog = page.locator('.login__dialog')
    await dialog.getByRole('button', { name: '同意并继续' }).click()
    await toast(page, 'proxy upstream failed').waitFor()
    assert.equal((await loginPage(page).locator('.login__tick').textContent()).trim(), '', 'the tick stays cleared')
    await dialog.waitFor()
    assert.equal(await page.evaluate(() => window.__activations.length), 2)
  })
  // No answer at all (the connection is refused): three attempts, 1200 ms
  // and 2400 ms apart, then the sign-in page, which still works.
  await withBrowser(async (context) => {
    await context.route('http://127.0.0.1:27777/**', (route) => route.abort('connectionrefused'))
    await timeActivations(context)
    const page = await openClient(context, stack)
    await waitForHash(page, LOGIN_HASH, 20000)
    const attempts = await page.evaluate(() => window.__activations)
    assert.equal(attempts.length, 3, `three attempts before going on: ${JSON.stringify(attempts)}`)
    assert.ok(attempts.every((a) => a.outcome.startsWith('TypeError')), JSON.stringify(attempts))
    const waits = [attempts[1].start - attempts[0].end, attempts[2].start - attempts[1].end]
    assert.ok(waits[0] >= 1190 && waits[0] < waits[1], `first wait ${waits[0]} ms, second ${waits[1]} ms`)
    assert.ok(waits[1] >= 2390, `second wait ${waits[1]} ms`)
    assert.equal(await stored(page, 'device_sid_0'), null)

    const dialog = page.locator('.login__dialog')
    await dialog.waitFor()
    await dialog.getByRole('button', { name: '暂不使用' }).click()
    await toast(page, '请先同意协议后再使用').waitFor()
    await dialog.waitFor({ state: 'detached' })
    await loginPage(page).locator('.login__tick').click()
    await page.locator('.login__dialog').waitFor()
  })
})
