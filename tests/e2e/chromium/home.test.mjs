// The home tab in Chromium against the stand-in service: the current
// examination and its offers, the question banks, entries that need an
// account, the update offer, the examination switch (search, then tree) and
// the daily-exercise subjects.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { useStack } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { guestSession, signedInSession } from '../lib/session.mjs'
import { withBrowser, visiblePage, stored, shoot } from '../lib/scenario.mjs'

const HOME = '#/pages/home/index'

const stack = useStack()

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}` || r.path === `/wxcx/${path}`)
const sent = (r) => ({ ...r.query, ...r.body })

async function waitForHash(page, prefix) {
  await page.waitForFunction((p) => location.hash.startsWith(p), prefix, { timeout: 10000 })
}

// The answers the service gave to the client's home call, for comparison
// with the screen: the same call made with the learner's session.
async function serviceAnswer(path, sid, params = {}) {
  const response = await fetch(`${stack.serviceOrigin}/api/${path}?${new URLSearchParams({ code: 'kavio', pf: 'windows', sid, ...params })}`, {
    headers: { Country: '4' },
  })
  const text = await response.text()
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

test('a signed-in learner sees the examination, its offers and question banks, and the stand-in offers no update', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: HOME, storage: session.storage })
    const home = visiblePage(page)
    await home.locator('.home-bank').first().waitFor()
    const name = await stored(page, 'current_examination_name_0')
    const id = await stored(page, 'current_examination_id_0')
    assert.ok(id > 0, `mirrored id ${id}`)
    assert.equal(await home.locator('[data-test="exam-name"]').innerText(), `${name} ▾`)
    await home.getByText('考的全练到 不做无用功').waitFor()
    await home.getByText('帮你捋顺思路、练熟操作，踩准每一个得分点').waitFor()
    // the first home call went without an examination id (nothing mirrored yet)
    const first = calls('home_uni/index')[0]
    assert.equal(sent(first).examination_id, undefined)
    assert.equal(sent(calls('home_uni/exam_menu')[0]).show_vip_course, '1')

    // the demo learner owns this examination's product: progress, not a price
    const product = home.locator('.home-product')
    await product.locator('.home-product__done').waitFor()
    assert.match(await product.locator('.home-product__done').innerText(), /^已做: \d+ \/ \d+$/)
    assert.match(await product.locator('.home-product__sub').innerText(), /^正确率: /)
    assert.equal(await product.getByText('限时特惠').count(), 0)
    // odd count of activity entries: the first spans the row with "›"
    const activities = await home.locator('.home-activity').count()
    if (activities % 2 === 1) {
      assert.equal(await home.locator('.home-activity--wide').count(), 1)
      await home.locator('.home-activity--wide .home-activity__more', { hasText: '›' }).waitFor()
    }
    // the update check asked with the client's version and offered nothing
    const check = sent(calls('home_uni/check_update_v2')[0])
    assert.equal(check.pf, 'windows')
    assert.equal(check.version_name, check.ver)
    assert.equal(await page.locator('.home-upgrade').count(), 0)
    await shoot(page, 'home')

    // a section row opens its address: a chapter list
    await home.locator('.home-bank__row').first().click()
    await waitForHash(page, '#/pages/chapter_menu_list/index?course_id=')
    await visiblePage(page).locator('.progress-row').first().waitFor()
  })
})

test('an entry that needs an account asks a guest to sign in, while the examination name opens the choice for any stored session', async () => {
  const session = await guestSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: HOME, storage: session.storage })
    const home = visiblePage(page)
    await home.locator('.home-banner').waitFor()
    await home.locator('[data-test="exam-name"]').click()
    await waitForHash(page, '#/pages/category/index')
    await page.goBack()
    await waitForHash(page, HOME)
    const entry = visiblePage(page).locator('.home-quick__item, .home-activity, .home-product').first()
    await entry.waitFor()
    await entry.click()
    const modal = page.locator('.k-modal')
    await modal.getByText('需要登录才能使用').waitFor()
    await modal.getByText('您的做题记录和错题本将保存在账号中', { exact: false }).waitFor()
    await modal.getByText('立即登录').click()
    await waitForHash(page, '#/pages/login/index?url=%2Fpages%2Fhome%2Findex')
  })
})

// Publishes a release in the stand-in's database, as its operators would.
function publishRelease(sql) {
  execFileSync('sqlite3', [join(stack.serviceDataDir, 'kavio-service.db'), sql], { stdio: 'pipe' })
}

test('a forced update offer covers home: no "稍后再说", "立即更新" opens the address in the browser', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const checksBefore = calls('home_uni/check_update_v2').length
  publishRelease(
    "UPDATE app_versions SET version_name = '2.0.0', version_code = 9, min_support_version_code = 9, " +
      "content = '全新的做题界面' || char(10) || char(10) || '修复已知问题' WHERE pf = 'windows';",
  )
  try {
    await withBrowser(async (context) => {
      const page = await openClient(context, stack, { hash: HOME, storage: session.storage })
      const prompt = page.locator('.home-upgrade')
      await prompt.getByText('发现新版本').waitFor()
      await prompt.getByText('v2.0.0').waitFor()
      assert.deepEqual(await prompt.locator('.home-upgrade__content p').allInnerTexts(), ['全新的做题界面', '修复已知问题'])
      assert.equal(await prompt.getByText('稍后再说').count(), 0)
      await visiblePage(page).locator('.home-bank').first().waitFor()
      await shoot(page, 'home-forced-update')
      // the mask swallows taps on the page under it
      await page.mouse.click(40, 20)
      assert.equal(await page.evaluate(() => location.hash), HOME)
      await prompt.getByText('立即更新').click()
      await page.waitForFunction(() => (window.__KAVIO_OPENED_URLS__ || []).length === 1)
      assert.deepEqual(await page.evaluate(() => window.__KAVIO_OPENED_URLS__), [`${stack.serviceOrigin}/m/download`])
      assert.equal(await prompt.count(), 1, 'a forced prompt stays')
      assert.equal(calls('home_uni/check_update_v2').length, checksBefore + 1, 'one check per page life, through the relay')
    })
  } finally {
    publishRelease("UPDATE app_versions SET version_name = '1.2.0', version_code = 3, min_support_version_code = 1 WHERE pf = 'windows';")
  }
})

test('the learner switches the examination by search, then in the tree, and home mirrors each', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: HOME, storage: session.storage })
    const home = visiblePage(page)
    await home.locator('.home-bank').first().waitFor()
    const before = await stored(page, 'current_examination_name_0')

    await home.locator('[data-test="exam-name"]').click()
    await waitForHash(page, '#/pages/category/index')
    const category = visiblePage(page)
    await category.locator('.menus__exam').first().waitFor()
    await shoot(page, 'category')

    // "搜索" with nothing typed, then a search that finds nothing
    await category.getByRole('button', { name: '搜索' }).click()
    await page.locator('.k-toast', { hasText: '请输入您的考试科目！' }).waitFor()
    await page.locator('.k-toast').waitFor({ state: 'detached' })
    await category.locator('.category-search__field').fill('没有这种考试')
    await category.getByRole('button', { name: '搜索' }).click()
    await category.getByText('抱歉，未收录"没有这种考试"相关科目').waitFor()
    await category.getByText('请重新输入您的考试科目').waitFor()
    await shoot(page, 'category-empty-search')
    await category.locator('.category-search__clear').click()
    await category.locator('.menus__exam').first().waitFor()

    // a search that finds examinations: take one that is not the current one
    const names = await category.locator('.menus__exam').allInnerTexts()
    const target = names.find((n) => n !== before)
    assert.ok(target, 'the tree holds another examination')
    const word = target.slice(0, 2)
    await category.locator('.category-search__field').fill(`  ${word} `)
    await category.getByRole('button', { name: '搜索' }).click()
    const result = category.locator('.category-result', { hasText: target }).first()
    await result.waitFor()
    assert.equal(sent(calls('examinations/index').at(-1)).name, word)
    await result.click()
    await waitForHash(page, HOME)
    await page.waitForFunction((n) => document.querySelector('.k-page:not([style*="none"]) [data-test="exam-name"]')?.textContent === `${n} ▾`, target)
    assert.equal(await stored(page, 'current_examination_name_0'), target)
    // an examination the learner has not bought offers its product with a running count-down
    const deal = home.locator('.home-product__deal')
    if (await deal.count()) {
      await home.getByText('限时特惠').waitFor()
      assert.match(await home.locator('.home-product__countdown').innerText(), /^\d{2,}:\d{2}:\d{2}后恢复$/)
      await shoot(page, 'home-offer')
    }
    const switched = sent(calls('home/change_examination_code1_v4').at(-1))
    assert.equal(switched.is_back_data, '0')
    const mirroredId = await stored(page, 'current_examination_id_0')
    assert.equal(Number(switched.examination_id), mirroredId)
    // home asked for the mirrored examination
    await page.waitForFunction(() => true)
    assert.equal(Number(sent(calls('home_uni/index').at(-1)).examination_id), mirroredId)

    // the tree: the switched examination is drawn as the learner's
    await home.locator('[data-test="exam-name"]').click()
    await waitForHash(page, '#/pages/category/index')
    const tree = visiblePage(page)
    await tree.locator('.menus__cat').first().waitFor()
    const other = tree.locator('.menus__exam:not(.menus__exam--selected)').first()
    const otherName = await other.innerText()
    // scrolling a late category's section to the top makes it current: its
    // top within 50 px of the page window's top (the search bar's 53 px lie
    // above the pane) and its bottom more than 200 px below it
    const index = await tree.locator('.menus__right').evaluate((el) => {
      const sections = [...el.querySelectorAll('[data-anchor]')]
      let i = sections.length - 1
      while (i > 1 && sections[i].offsetHeight <= 160) i -= 1
      el.scrollTo({ top: sections[i].offsetTop + 5 })
      return i
    })
    const lastName = await tree.locator('.menus__cat').nth(index).innerText()
    await tree.locator('.menus__cat--on', { hasText: lastName }).waitFor()
    // a tap on "我的考试" makes it current and brings its section back
    await tree.locator('.menus__cat', { hasText: '我的考试' }).click()
    await tree.locator('.menus__cat--on', { hasText: '我的考试' }).waitFor()
    await page.waitForFunction(() => document.querySelector('.k-page:not([style*="none"]) .menus__right')?.scrollTop === 0)
    assert.equal(await tree.locator('.menus__cat--on').count(), 1)
    await other.click()
    await waitForHash(page, HOME)
    await page.waitForFunction((n) => [...document.querySelectorAll('[data-test="exam-name"]')].some((el) => el.textContent === `${n} ▾`), otherName)
    assert.equal(await stored(page, 'current_examination_name_0'), otherName)
  })
})

test('daily-exercise subjects: "全部" clears and ticks, "保存" sends the comma-ended course ids', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: '#/pages/examination_course/index', storage: session.storage })
    const view = visiblePage(page)
    await view.locator('.daily-row').first().waitFor()
    const answer = await serviceAnswer('questions/daily_exercise_course', session.sid)
    const courses = answer.chapter_menus
    assert.ok(courses.length >= 2, 'the stand-in offers several courses')
    await view.getByText('次日根据您选择的科目进行出题').waitFor()
    const total = courses.reduce((sum, c) => sum + Number(c.question_num), 0)
    // all ticked at first: "全部" clears them
    await view.locator('.daily-all').click()
    await view.locator('.daily-all__sum', { hasText: '共0题' }).waitFor()
    await view.getByRole('button', { name: '保存' }).click()
    await page.locator('.k-toast', { hasText: '请至少选择一个科目' }).waitFor()
    assert.equal(calls('questions/set_daily_exercise_course').length, 0)
    await page.locator('.k-toast').waitFor({ state: 'detached' })
    await view.locator('.daily-all').click()
    await view.locator('.daily-all__sum', { hasText: `共${total}题` }).waitFor()
    // untick the first course and save the rest
    await view.locator('.daily-row').first().click()
    await view.getByRole('button', { name: '保存' }).click()
    await page.locator('.k-toast', { hasText: '设置成功' }).waitFor()
    const saved = sent(calls('questions/set_daily_exercise_course').at(-1))
    assert.equal(saved.course_ids, courses.slice(1).map((c) => `${c.id},`).join(''))
    await shoot(page, 'daily-exercise')
  })
})
