// The learner's comments in Chromium through the real relay and stand-in: a
// comment, a reply and a like given in a question's discussion are found
// from mine under "我的评论" (today, on the three tabs, with their counts),
// in the comment, reply and liked lists (searched, opened, deleted) and in
// the combined list under its tabs.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack, serviceSql } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { signedInSession } from '../lib/session.mjs'
import { withBrowser, shoot, visiblePage } from '../lib/scenario.mjs'

const stack = useStack()

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`).map((r) => ({ ...r.query, ...r.body }))
const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

const practice = (page) => page.locator('.k-page:visible .tq-page')
const card = (page) => practice(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const discussion = (page) => card(page).locator('.k-disc__item')
const composer = (page, name) => page.locator(`[data-composer="${name}"]`)
const toast = (page, text) => page.locator('.k-toast__title', { hasText: text }).waitFor({ timeout: 10000 })
const row = (page, text) => visiblePage(page).locator('.overview__row', { hasText: text })
const tab = (page, name) => visiblePage(page).locator('.k-tabs__tab', { hasText: name })
const item = (page, text) => visiblePage(page).locator('.k-comment', { hasText: text })
const title = (page) => page.locator('.k-navbar__title:visible').innerText()
const go = (page, hash) => page.evaluate((h) => { location.hash = h }, hash)

// Waits until `path` has been called more than `before` times; gives the last call.
async function nextCall(page, path, before) {
  while (calls(path).length <= before) await page.waitForTimeout(100)
  return calls(path).at(-1)
}

async function shootDayAndNight(page, name) {
  await shoot(page, `${name}-day`)
  await page.evaluate(() => globalThis.kavio.setNightMode(true))
  await shoot(page, `${name}-night`)
  await page.evaluate(() => globalThis.kavio.setNightMode(false))
}

const MY_COMMENT = '我的评论：审题先看限定词'
const MY_REPLY = '我的回复：同意这个思路'

test('a comment, a reply and a like from practice, found, searched, opened and deleted under 我的评论', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  // every item here belongs to the chapter's first question
  async function opensQuestion(page) {
    await practice(page).locator('.tq-progress__counter', { hasText: /^1\/ / }).waitFor({ timeout: 15000 })
    const hash = decodeURIComponent(await page.evaluate(() => location.hash))
    assert.match(hash, /^#\/pages\/training_question\/index\?method=chapter_questions&/)
    assert.ok(hash.includes(`chapter_menu_id=${chapter}&answer_position=1`), hash)
  }
  let answered = ''
  let likedText = ''

  await withBrowser(async (context) => {
    // in practice (reading mode shows the discussion): a comment, a reply to
    // another learner's comment and a like of a third
    const storage = { ...session.storage, training_question_is_reading_mode: 'true' }
    const hash = `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}&answer_position=1`
    const page = await openClient(context, stack, { hash, storage })
    await discussion(page).nth(3).waitFor({ timeout: 15000 })
    await practice(page).locator('.tq-footer__comment').click()
    await composer(page, 'comment').locator('textarea').fill(MY_COMMENT)
    await composer(page, 'comment').locator('.k-composer__submit').click()
    await toast(page, '评论已发布')
    await discussion(page).first().locator('.k-disc__text', { hasText: MY_COMMENT }).waitFor()

    const other = discussion(page).nth(2)
    answered = (await other.locator('> .k-disc__main > .k-disc__text').innerText()).trim()
    await other.locator('> .k-disc__main > .k-disc__meta .k-disc__action', { hasText: '回复' }).click()
    await composer(page, 'reply').locator('textarea').fill(MY_REPLY)
    await composer(page, 'reply').locator('.k-composer__submit').click()
    await toast(page, '回复成功')

    const liked = discussion(page).nth(3)
    likedText = (await liked.locator('> .k-disc__main > .k-disc__text').innerText()).trim()
    await liked.locator('> .k-disc__main > .k-disc__meta .k-disc__like').click()
    while (calls('user_comments/like_comment').length === 0) await page.waitForTimeout(100)
  })
  const learner = sql(`SELECT user_id FROM user_comments WHERE describe = '${MY_COMMENT}'`)
  // today's items of the learner, by the service's day (UTC+8)
  const today = (table, extra = '') =>
    sql(`SELECT COUNT(*) FROM ${table} WHERE user_id = ${learner}${extra} AND (created_at + 28800) / 86400 = (strftime('%s', 'now') + 28800) / 86400`)
  const counts = { 评论: today('user_comments'), 赞过: today('discussion_likes', " AND kind = 'comment'"), 回复: today('comment_replies') }
  assert.equal(counts.评论, '1')
  assert.equal(counts.回复, '1')

  await withBrowser(async (context) => {
    // the combined list: each tab shows its own item
    const page = await openClient(context, stack, { hash: '#/pages/comments/index', storage: session.storage })
    await item(page, MY_COMMENT).waitFor()
    assert.equal(await title(page), '我的评论')
    await tab(page, '赞过').click()
    await item(page, likedText).locator('.k-comment__link', { hasText: '查看关联题 >' }).waitFor()
    await tab(page, '回复').click()
    await item(page, MY_REPLY).waitFor()
    assert.equal(await item(page, MY_COMMENT).count(), 0)
    assert.ok(calls('user_comment_replies/search_list').some((c) => String(c.page) === '1'))
    await shootDayAndNight(page, 'comments-combined')
    await item(page, MY_REPLY).locator('.k-comment__link').click()
    await opensQuestion(page)
  })

  await withBrowser(async (context) => {
    // mine → 我的评论: today's counts on the three tabs
    const page = await openClient(context, stack, { hash: '#/pages/mine/index', storage: session.storage })
    await page.locator('.mine-menu__row:visible', { hasText: '我的评论' }).click()
    await row(page, `今日评论 (${counts.评论})`).waitFor()
    assert.equal(await title(page), '我的评论')
    assert.match(await visiblePage(page).innerText(), /昨日评论 \(\d+\)/)
    await shootDayAndNight(page, 'comments-overview')
    await tab(page, '赞过').click()
    await row(page, `今日赞过 (${counts.赞过})`).waitFor()
    await tab(page, '回复').click()
    await row(page, `今日回复 (${counts.回复})`).waitFor()

    // today's replies: the source, then deleted after asking
    await row(page, '今日回复').click()
    await item(page, MY_REPLY).waitFor()
    assert.equal(await title(page), '今日回复')
    const source = (await item(page, MY_REPLY).locator('.k-comment__source').innerText()).replace(/\s+/g, '')
    assert.match(source, /^@.+：/)
    assert.ok(source.endsWith(answered.replace(/\s+/g, '')), source)
    await item(page, MY_REPLY).locator('.k-comment__more').click()
    await page.locator('.k-modal__content', { hasText: '你确定要删除此回复吗？' }).waitFor()
    await page.locator('.k-modal__button--confirm', { hasText: '确定删除' }).click()
    await toast(page, '删除成功')
    await item(page, MY_REPLY).waitFor({ state: 'detached' })
    await visiblePage(page).getByText('暂无回复').waitFor()
    assert.equal(sql(`SELECT COUNT(*) FROM comment_replies WHERE content = '${MY_REPLY}'`), '0')

    // back on the overview (shown again: counted anew), today's comments
    await page.goBack()
    await row(page, '今日回复 (0)').waitFor()
    await tab(page, '评论').click()
    await row(page, '今日评论').click()
    await item(page, MY_COMMENT).waitFor()
    assert.equal(await title(page), '今日评论')
    await shootDayAndNight(page, 'comments-list')
    const day = calls('user_comments/search_list').at(-1).day
    assert.ok(Number(day) > 0)

    // a search finds it, and sends only the page and the text
    const search = visiblePage(page).locator('.k-search__field')
    let before = calls('user_comments/search_list').length
    await search.fill('限定词')
    await visiblePage(page).locator('.k-search__go').click()
    let sent = await nextCall(page, 'user_comments/search_list', before)
    assert.equal(sent.note_content, '限定词')
    assert.equal(sent.day, undefined)
    await item(page, MY_COMMENT).waitFor()
    // a search that finds nothing
    before = calls('user_comments/search_list').length
    await search.fill('没有这样的评论')
    await search.press('Enter')
    await nextCall(page, 'user_comments/search_list', before)
    await visiblePage(page).getByText('暂无评论').waitFor()
    // clearing brings the day back
    before = calls('user_comments/search_list').length
    await visiblePage(page).locator('.k-search__clear').click()
    sent = await nextCall(page, 'user_comments/search_list', before)
    assert.equal(sent.day, day)
    await item(page, MY_COMMENT).waitFor()

    // a tap on the card opens its question
    await item(page, MY_COMMENT).locator('.k-comment__time').click()
    await opensQuestion(page)
    await page.goBack()
    await item(page, MY_COMMENT).waitFor()

    // deleted after asking: gone from the list and from the service
    await item(page, MY_COMMENT).locator('.k-comment__more').click()
    await page.locator('.k-modal__title', { hasText: '提示' }).waitFor()
    await page.locator('.k-modal__content', { hasText: '你确定要删除此评论吗？' }).waitFor()
    await page.locator('.k-modal__button--confirm', { hasText: '确定删除' }).click()
    await toast(page, '删除成功')
    await item(page, MY_COMMENT).waitFor({ state: 'detached' })
    assert.equal(sql(`SELECT COUNT(*) FROM user_comments WHERE describe = '${MY_COMMENT}'`), '0')

    // the liked comment, from its tab
    await page.goBack()
    await tab(page, '赞过').click()
    await row(page, '今日赞过').click()
    await item(page, likedText).waitFor()
    assert.equal(await visiblePage(page).locator('.k-search').count(), 0)
    assert.equal(await visiblePage(page).locator('.k-comment__more').count(), 0)
    await visiblePage(page).getByText('没有更多赞了').waitFor()
    await item(page, likedText).locator('.k-comment__time').click()
    await opensQuestion(page)
  })
})
