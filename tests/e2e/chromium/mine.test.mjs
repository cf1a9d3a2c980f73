// The mine tab and the learner's own pages in Chromium against the stand-in
// service: profile card and copy, the service's menus and their sign-in
// rules, the profile editor, the order list's pages, and sign-out.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { apiPost, guestSession, signedInSession } from '../lib/session.mjs'
import { withBrowser, visiblePage, stored, shoot } from '../lib/scenario.mjs'

const LOGIN_HASH = '#/pages/login/index?url=%2Fpages%2Fhome%2Findex'
const LONG_PROMPT = '您的做题记录和错题本将保存在账号中，下次回来还可以继续学习。未登录状态下无法存储任何刷题数据，一定会导致您的学习进度丢失，带来不好的体验。请登录后使用。'

const stack = useStack()

const hashOf = (page) => page.evaluate(() => location.hash)
const toast = (page, text) => page.locator('.k-toast', { hasText: text })
const modal = (page) => page.locator('.k-modal')

async function waitForHash(page, prefix) {
  await page.waitForFunction((p) => location.hash.startsWith(p), prefix, { timeout: 10000 })
}

// The toast masks the page while it shows; wait until it has gone.
async function toastGone(page) {
  await page.locator('.k-toast').waitFor({ state: 'detached' })
}

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)
const sent = (r) => ({ ...r.query, ...r.body })

test('a signed-in learner sees the profile card, copies the id and edits the profile, which survives a reload', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.webOrigin })
    const page = await openClient(context, stack, { hash: '#/pages/mine/index', storage: session.storage })
    const mine = visiblePage(page)
    await mine.locator('.mine-card__name', { hasText: '考生小安' }).waitFor()
    await mine.getByText('ID: KV2026001').waitFor()
    assert.equal(await mine.getByText('去登录').count(), 0)
    assert.equal(await mine.getByText('登录后可查看资料与学习记录').count(), 0)
    // both menus of the service, in its order, with the message dot on 我的评论
    await mine.locator('[data-menu="menu2"] .mine-menu__row').first().waitFor()
    const menu1 = await mine.locator('[data-menu="menu1"] .mine-menu__name').allTextContents()
    const menu2 = await mine.locator('[data-menu="menu2"] .mine-menu__name').allTextContents()
    assert.deepEqual(menu1, ['我的订单', '错题本', '我的收藏', '我的笔记', '我的评论'])
    assert.deepEqual(menu2, ['意见反馈', '用户协议', '隐私政策', '设置'])
    assert.equal(await mine.locator('.mine-menu__row', { hasText: '我的评论' }).locator('.mine-menu__dot').count(), 1)
    assert.equal(await mine.locator('.mine-menu__dot').count(), 1)
    // the cache now holds the service's record
    assert.equal((await stored(page, 'mine_user_info_0')).nickname, '考生小安')
    await shoot(page, 'mine-signed-in')

    await mine.getByRole('button', { name: '复制', exact: true }).click()
    await toast(page, '学号已复制').waitFor()
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'KV2026001')
    assert.equal(await hashOf(page), '#/pages/mine/index', 'copying does not open the editor')
    await toastGone(page)

    await mine.locator('.mine-card').click()
    await waitForHash(page, '#/pages/mine/profile/index')
    const editor = visiblePage(page)
    const nickname = editor.locator('input[name="nickname"]')
    await page.waitForFunction(() => document.querySelector('.k-page:not([style*="display: none"]) input[name="nickname"]')?.value === '考生小安')
    await editor.getByText('138****0001').waitFor()
    assert.equal(await editor.locator('input[name="unit"]').inputValue(), '市第一人民医院')
    assert.equal(await editor.locator('.profile-sex__choice--on').textContent().then((t) => t.trim()), '女')
    await shoot(page, 'profile-editor')

    await nickname.fill('')
    await nickname.pressSequentially('  安安 ')
    assert.equal(await nickname.inputValue(), '安安', 'inputs are trimmed while typing')
    await editor.locator('input[name="department"]').fill(' 急诊科 ')
    assert.equal(await editor.locator('input[name="department"]').inputValue(), '急诊科')
    await editor.getByRole('radio', { name: '男' }).click()
    await editor.getByRole('button', { name: '保存资料' }).click()
    await toast(page, '保存成功').waitFor()
    await waitForHash(page, '#/pages/mine/index')

    const update = calls('users/update').at(-1)
    assert.ok(update, 'the service received users/update')
    assert.deepEqual(
      { nickname: sent(update).nickname, sex: sent(update).sex, unit: sent(update).unit, school: sent(update).school, department: sent(update).department, sid: sent(update).sid },
      { nickname: '安安', sex: '1', unit: '市第一人民医院', school: '滨江医学院', department: '急诊科', sid: session.sid },
    )
    const cache = await stored(page, 'mine_user_info_0')
    assert.deepEqual([cache.nickname, cache.sex, cache.department, cache.student_id], ['安安', 1, '急诊科', 'KV2026001'])
    await visiblePage(page).locator('.mine-card__name', { hasText: '安安' }).waitFor()

    await page.reload()
    await visiblePage(page).locator('.mine-card__name', { hasText: '安安' }).waitFor()
    await visiblePage(page).locator('.mine-card').click()
    await waitForHash(page, '#/pages/mine/profile/index')
    await page.waitForFunction(() => document.querySelector('.k-page:not([style*="display: none"]) input[name="department"]')?.value === '急诊科')
    assert.equal(await visiblePage(page).locator('.profile-sex__choice--on').textContent().then((t) => t.trim()), '男')
  })
})

test('a signed-out learner may open 设置 from the second menu; every other row and 去登录 ask to sign in', async () => {
  const session = await guestSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: '#/pages/mine/index', storage: session.storage })
    const mine = visiblePage(page)
    await mine.getByText('登录后可查看资料与学习记录').waitFor()
    await mine.locator('.mine-card__name', { hasText: '暂无名称' }).waitFor()
    await mine.getByText('ID: --').waitFor()
    assert.equal(await mine.getByRole('button', { name: '复制', exact: true }).count(), 0)
    await mine.locator('[data-menu="menu2"] .mine-menu__row').first().waitFor()
    await shoot(page, 'mine-signed-out')
    assert.equal(calls('users/detail').filter((r) => sent(r).sid === session.sid).length, 0, 'a guest is not asked for details')

    // 设置 opens for a guest
    await mine.locator('[data-menu="menu2"] .mine-menu__row', { hasText: '设置' }).click()
    await waitForHash(page, '#/pages/mine/settings/index')
    await visiblePage(page).getByText('检查更新 (v1.2.0_3)').waitFor()
    assert.equal(await modal(page).count(), 0)
    await page.goBack()
    await waitForHash(page, '#/pages/mine/index')

    // another row of the second menu, and a row of the first: the long prompt
    for (const [menu, row] of [['menu2', '意见反馈'], ['menu1', '我的订单']]) {
      await visiblePage(page).locator(`[data-menu="${menu}"] .mine-menu__row`, { hasText: row }).click()
      await modal(page).getByText(LONG_PROMPT).waitFor()
      assert.equal(await modal(page).locator('.k-modal__title').textContent(), '需要登录才能使用')
      await modal(page).getByRole('button', { name: '取消' }).click()
      await modal(page).waitFor({ state: 'detached' })
      assert.equal(await hashOf(page), '#/pages/mine/index')
    }

    // the card asks with the short prompt
    await visiblePage(page).locator('.mine-card').click()
    await modal(page).getByText('该功能需要登录后才能使用').waitFor()
    await modal(page).getByRole('button', { name: '取消' }).click()
    await modal(page).waitFor({ state: 'detached' })

    await visiblePage(page).getByRole('button', { name: '去登录' }).click()
    await modal(page).getByText(LONG_PROMPT).waitFor()
    await modal(page).getByRole('button', { name: '立即登录' }).click()
    await waitForHash(page, LOGIN_HASH)
  })
})

test('the order list reads two pages of the learner\'s orders', async () => {
  // what the service holds for the demo learner, asked on another device
  const reference = await signedInSession(stack.serviceOrigin)
  const servicePages = []
  for (let page = 1; ; page += 1) {
    const answer = await apiPost(stack.serviceOrigin, 'orders/list_v4', { dno: reference.dno, sid: reference.sid, page: String(page) })
    servicePages.push(answer)
    if (page >= Number(answer.total_page)) break
  }
  assert.equal(servicePages.length, 2, 'the demo learner has two pages of orders')
  const serviceOrders = servicePages.flatMap((answer) => answer.orders)

  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: '#/pages/mine/index', storage: session.storage })
    await visiblePage(page).locator('[data-menu="menu1"] .mine-menu__row', { hasText: '我的订单' }).click()
    await waitForHash(page, '#/pages/user_orders/index')
    const orders = visiblePage(page)
    await orders.locator('.order-card').first().waitFor()
    assert.equal(await orders.locator('.k-navbar__title').textContent(), '我的订单')
    assert.equal(await orders.locator('.order-card').count(), servicePages[0].orders.length)
    assert.equal(await orders.getByText('没有更多了').count(), 0)
    const firstText = await orders.locator('.order-card').first().innerText()
    const first = serviceOrders[0]
    for (const part of [first.title, `订单号：${first.order_no}`, '科目：', '支付时间：', '有效期：', '¥', 'x', '实付款：']) {
      assert.ok(firstText.includes(part), `the first order shows "${part}": ${firstText}`)
    }
    await shoot(page, 'orders')

    await orders.locator('.k-page__body').evaluate((el) => el.scrollTo(0, el.scrollHeight))
    await page.waitForFunction((n) => document.querySelectorAll('.k-page:not([style*="display: none"]) .order-card').length === n, serviceOrders.length)
    await orders.getByText('没有更多了').waitFor()
    const pages = calls('orders/list_v4').filter((r) => sent(r).sid === session.sid).map((r) => sent(r).page)
    assert.deepEqual(pages, ['1', '2'])
    const numbers = await orders.locator('.order-card__no').allTextContents()
    assert.equal(numbers.length, serviceOrders.length)
    const prices = await orders.locator('.order-card').evaluateAll((cards) => cards.map((c) => c.querySelector('.order-card__price')?.textContent ?? ''))
    serviceOrders.forEach((o, i) => {
      // the order number, also when it only rides in created_at_text
      const number = o.order_no || String(o.created_at_text ?? '').replace(/^订单号[:：]\s*/, '')
      if (number) assert.equal(numbers[i], `订单号：${number}`, `order ${i}: the service's order, in its order`)
      // a bare number gets "¥"; a text with a yuan sign stays
      if (typeof o.market_amount === 'number') assert.equal(prices[i], `¥${o.market_amount}`, `order ${i}`)
      else if (/[¥￥]/.test(o.market_amount ?? '')) assert.equal(prices[i], o.market_amount, `order ${i}`)
      else if (o.market_amount) assert.equal(prices[i], `¥${o.market_amount}`, `order ${i}`)
    })
  })
})

test('signing out ends the session with the service, keeps the id it answered and lands on sign-in', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: '#/pages/mine/index', storage: session.storage })
    await visiblePage(page).locator('.mine-card__name').filter({ hasNotText: '暂无名称' }).waitFor()
    await visiblePage(page).locator('[data-menu="menu2"] .mine-menu__row', { hasText: '设置' }).click()
    await waitForHash(page, '#/pages/mine/settings/index')
    const settings = visiblePage(page)
    await settings.getByText('检查更新 (v1.2.0_3)').waitFor()
    for (const row of ['用户协议', '隐私协议', '反馈入口', '退出登录']) await settings.getByText(row, { exact: true }).waitFor()
    await shoot(page, 'settings')

    await settings.getByText('检查更新 (v1.2.0_3)').click()
    await toast(page, '当前平台无需检查原生更新').waitFor()
    await toastGone(page)

    // the feedback row opens the in-app web page with the common payload
    await settings.getByText('反馈入口').click()
    await waitForHash(page, '#/pages/webview/index?url=')
    const feedback = decodeURIComponent((await hashOf(page)).split('?url=')[1])
    assert.match(feedback, /\/touch\/complaint_suggestions\?code=kavio&dno=[0-9a-f]{34}&/)
    assert.ok(feedback.includes(`&sid=${session.sid}`), feedback)
    await page.goBack()
    await waitForHash(page, '#/pages/mine/settings/index')

    await visiblePage(page).getByRole('button', { name: '退出登录' }).click()
    await modal(page).getByText('确认退出当前账号吗？').waitFor()
    const buttonColour = (name) => modal(page).getByRole('button', { name }).evaluate((el) => getComputedStyle(el).color)
    // the dialog's own blue and grey, each deepened to read at 4.5:1 (#2e6ff2 → #2768ea, #999999 → #707070)
    assert.equal(await buttonColour('退出'), 'rgb(39, 104, 234)')
    assert.equal(await buttonColour('取消'), 'rgb(112, 112, 112)')
    const answered = page.waitForResponse((r) => r.url().includes('/api/users/logout'))
    await modal(page).getByRole('button', { name: '退出' }).click()
    const answer = JSON.parse(await (await answered).text())
    await toast(page, '已退出登录').waitFor()
    await waitForHash(page, LOGIN_HASH)

    const logout = calls('users/logout').filter((r) => sent(r).sid === session.sid)
    assert.equal(logout.length, 1, 'the service logged users/logout with the signed-in session')
    assert.equal(typeof answer.sid, 'string')
    assert.notEqual(answer.sid, session.sid)
    assert.equal(await stored(page, 'device_sid_0'), answer.sid)
    assert.equal(await stored(page, 'mine_user_info_0'), null)
  })
})

// Last: it stops the service.
test('a sign-out that cannot reach the service keeps the session id, forgets the user and still opens sign-in', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: '#/pages/mine/settings/index', storage: session.storage })
    await visiblePage(page).getByText('检查更新 (v1.2.0_3)').waitFor()
    await page.evaluate(() => localStorage.setItem('mine_user_info_0', JSON.stringify({ nickname: '考生小安' })))
    await stack.stopService()
    await visiblePage(page).getByRole('button', { name: '退出登录' }).click()
    await modal(page).getByRole('button', { name: '退出' }).click()
    await toast(page, '已退出登录').waitFor()
    await waitForHash(page, LOGIN_HASH)
    assert.equal(await stored(page, 'device_sid_0'), session.sid)
    assert.equal(await stored(page, 'mine_user_info_0'), null)
  })
})
