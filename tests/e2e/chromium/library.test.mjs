// The learner's library in Chromium through the real relay and stand-in
// service: a question answered wrongly and one marked as a favourite in a
// chapter's practice are found from home under "我的错题" (today and by
// course, from home) and "我的收藏" (from mine); today's wrong questions are practised again in
// the practice page, and the overview counts them as done on return. A note
// written in practice is found under "我的笔记", searched, edited, opened and
// deleted in the notes browser.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack, serviceSql } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { signedInSession } from '../lib/session.mjs'
import { withBrowser, shoot, visiblePage } from '../lib/scenario.mjs'

const stack = useStack()

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)
const sent = (r) => ({ ...r.query, ...r.body })

const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

const practice = (page) => page.locator('.training-question-page:visible')
const slide = (page) => practice(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const option = (page, letter) => slide(page).locator(`.q-option[data-option="${letter}"]`)
const footerButton = (page, text) => practice(page).locator('.tq-footer button', { hasText: text })
const toast = (page, text) => page.locator('.k-toast__title', { hasText: text })
const row = (page, text) => visiblePage(page).locator('.overview__row', { hasText: text })
const otherLetter = (answer) => ['A', 'B', 'C', 'D'].find((l) => !answer.includes(l))

async function shootDayAndNight(page, name) {
  await shoot(page, `${name}-day`)
  await page.evaluate(() => globalThis.kavio.setNightMode(true))
  await shoot(page, `${name}-night`)
  await page.evaluate(() => globalThis.kavio.setNightMode(false))
}

test('a wrong answer and a favourite are found under their overviews and practised again', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const [chapter, course, courseName] = sql(
    "SELECT ch.id, c.id, c.name FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const first = sql(`SELECT answer FROM questions WHERE chapter_id = ${chapter} ORDER BY position LIMIT 1`)
  await withBrowser(async (context) => {
    const hash = `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}`
    const page = await openClient(context, stack, { hash, storage: session.storage })
    await slide(page).waitFor()
    // the first question answered wrongly, and kept as a favourite
    await option(page, otherLetter(first)).click()
    await slide(page).locator('.q-analysis').waitFor()
    await footerButton(page, '收藏').click()
    await toast(page, '收藏成功').waitFor()

    // home's quick entry leads to the wrong-question overview
    await page.evaluate(() => { location.hash = '#/pages/home/index' })
    await page.locator('.home-quick__item:visible', { hasText: '错题本' }).click()
    await row(page, '今日错题 (0/1)').waitFor()
    await row(page, `${courseName} (0/1)`).waitFor()
    assert.match(await visiblePage(page).innerText(), / 全部错题 /)
    assert.equal(await page.locator('.k-navbar__title:visible').innerText(), '我的错题')
    const menu = calls('user_questions/menu_v3').at(-1)
    assert.equal(String(sent(menu).type), '2')
    assert.equal(String(sent(menu).aggregate), '1')
    await shootDayAndNight(page, 'library-wrong')

    // today's wrong questions practised again: right this time
    await row(page, '今日错题').click()
    await slide(page).waitFor()
    const list = calls('questions/list').at(-1)
    assert.equal(sent(list).method, 'user_questions')
    assert.equal(String(sent(list).type), '2')
    await option(page, first[0]).click()
    // the only question of the sequence: its end replaces the practice with the result
    await page.waitForFunction(() => location.hash.includes('question_result'))
    await visiblePage(page).getByText('答对 1 题').waitFor()
    await page.goBack()
    await row(page, '今日错题 (1/1)').waitFor()

    // the tab of chapter courses, then the course row opens its chapters (url1)
    const before = calls('user_questions/menu_v3').length
    await visiblePage(page).locator('.overview__tab', { hasText: '章节练习' }).click()
    await visiblePage(page).locator('.overview__tab--on', { hasText: '章节练习' }).waitFor()
    while (calls('user_questions/menu_v3').length === before) await page.waitForTimeout(100)
    assert.equal(sent(calls('user_questions/menu_v3').at(-1)).course_type, 'practice')
    await page.waitForTimeout(300)
    await row(page, courseName).click()
    await page.waitForFunction(() => location.hash.includes('user_question_chapter_list'))
    await visiblePage(page).locator('.progress-row', { hasText: '第三章 综合应用' }).waitFor()

  })
  await withBrowser(async (context) => {
    // the favourite, from the mine tab's menu
    const page = await openClient(context, stack, { hash: '#/pages/mine/index', storage: session.storage })
    await page.locator('.mine-menu__row:visible', { hasText: '我的收藏' }).click()
    await row(page, '今日收藏 (0/1)').waitFor()
    assert.equal(await page.locator('.k-navbar__title:visible').innerText(), '我的收藏')
    assert.match(await visiblePage(page).innerText(), / 全部收藏 /)
    await shootDayAndNight(page, 'library-favourites')
    await row(page, courseName).click()
    await slide(page).waitFor()
    assert.equal(String(sent(calls('questions/list').at(-1)).type), '1')
  })
})

test('a note written in practice is found under its overview, searched, edited, opened and deleted', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const [chapter, course, courseName] = sql(
    "SELECT ch.id, c.id, c.name FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  // the second question, so that opening the note has to find its place
  const [question, total] = sql(
    `SELECT id, (SELECT COUNT(*) FROM questions WHERE chapter_id = ${chapter}) FROM questions WHERE chapter_id = ${chapter} ORDER BY position, id LIMIT 1 OFFSET 1`,
  ).split('\t')
  const noteText = '斜率公式要先看定义域'
  const edited = '改写：先判断定义域再求斜率'
  const drawer = (page) => page.locator('[data-composer="note"]')
  const card = (page, text) => visiblePage(page).locator('.note-card', { hasText: text })
  const searches = () => calls('user_notes/search_list').map(sent)
  async function search(page, word) {
    const before = searches().length
    await visiblePage(page).locator('.k-search__field').fill(word)
    await visiblePage(page).locator('.k-search__go').click()
    while (searches().length === before) await page.waitForTimeout(100)
    return searches().at(-1)
  }

  await withBrowser(async (context) => {
    // the note is written from the practice footer's note list
    const hash = `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}&answer_position=2`
    const page = await openClient(context, stack, { hash, storage: session.storage })
    await practice(page).locator('.tq-progress__counter', { hasText: `2/ ${total}` }).waitFor()
    await footerButton(page, '笔记').click()
    await page.locator('.k-notes__hint', { hasText: '暂无笔记' }).waitFor()
    await page.locator('.k-notes__write').click()
    await drawer(page).locator('textarea').fill(noteText)
    await drawer(page).locator('.k-composer__submit').click()
    await toast(page, '笔记已保存').waitFor()
    assert.equal(sql(`SELECT question_id FROM user_notes WHERE describe = '${noteText}'`), question)

    // home's quick entry leads to the notes overview: today and the course, one noted question each
    await page.evaluate(() => { location.hash = '#/pages/home/index' })
    await page.locator('.home-quick__item:visible', { hasText: '我的笔记' }).click()
    await row(page, '今日笔记 (1)').waitFor()
    await row(page, `${courseName} (1)`).waitFor()
    assert.equal(await page.locator('.k-navbar__title:visible').innerText(), '我的笔记')
    assert.match(await visiblePage(page).innerText(), / 全部我的笔记/)
    assert.equal(await row(page, '昨日笔记').count(), 1)
    assert.equal(String(sent(calls('user_questions/menu_v3').at(-1)).type), '3')
    await shootDayAndNight(page, 'library-notes')

    // today's row opens the browser of today's notes
    await row(page, '今日笔记').click()
    await card(page, noteText).waitFor()
    assert.equal(await page.locator('.k-navbar__title:visible').innerText(), '今日笔记')
    await page.goBack()
    // the course row opens the browser of the course's notes
    await row(page, courseName).click()
    await card(page, noteText).waitFor()
    assert.equal(await page.locator('.k-navbar__title:visible').innerText(), courseName)
    assert.equal(String(searches().at(-1).course_id), course)
    assert.match(await card(page, noteText).innerText(), /\d{4}-\d{2}-\d{2} \d{2}:\d{2}/)
    await visiblePage(page).locator('.notes__end', { hasText: '哎呀，已经到底了~' }).waitFor()
    // the question's paragraphs sit at the box's padding, not a paragraph's margin further in
    const inset = await card(page, noteText).locator('.note-card__question').evaluate((box) => {
      const outer = box.getBoundingClientRect()
      const words = box.querySelector('p').getBoundingClientRect()
      return { top: words.top - outer.top, bottom: outer.bottom - words.bottom }
    })
    assert.ok(inset.top <= 12 && inset.bottom <= 12, JSON.stringify(inset))
    await shootDayAndNight(page, 'library-notes-browser')

    // a word of the note finds it, across every course; an unrelated word finds nothing
    const found = await search(page, '定义域')
    assert.equal(found.note_content, '定义域')
    assert.equal(found.course_id, '')
    await card(page, noteText).waitFor()
    const missed = await search(page, '光合作用')
    assert.equal(missed.note_content, '光合作用')
    await toast(page, '搜索无结果可重新输入关键词搜索').waitFor()
    await card(page, noteText).waitFor({ state: 'detached' })
    assert.equal(await visiblePage(page).locator('.note-card').count(), 0)
    // an empty search is the course's list again
    const cleared = await search(page, '')
    assert.equal(cleared.note_content, undefined)
    assert.equal(String(cleared.course_id), course)
    await card(page, noteText).waitFor()

    // edited through the dialog's text box: shown and stored
    await card(page, noteText).locator('.note-card__more').click()
    await page.locator('.k-sheet__item', { hasText: '编辑' }).click()
    await page.locator('.k-modal__title', { hasText: '编辑笔记' }).waitFor()
    const field = page.locator('.k-modal__field')
    assert.equal(await field.inputValue(), noteText)
    assert.equal(await field.getAttribute('placeholder'), '请输入笔记内容')
    await field.fill(`  ${edited}  `)
    await page.locator('.k-modal__button--confirm').click()
    // the service's own message wins over the page's default
    await toast(page, '笔记已更新').waitFor()
    await card(page, edited).waitFor()
    assert.equal(await card(page, noteText).count(), 0)
    assert.equal(sql(`SELECT describe FROM user_notes WHERE question_id = ${question}`), edited)
    assert.equal(String(sent(calls('user_notes/update_note').at(-1)).del_image), '1')

    // a tap on the note opens its question in its chapter's practice
    await card(page, edited).locator('.note-card__text').click()
    await practice(page).locator('.tq-progress__counter', { hasText: `2/ ${total}` }).waitFor()
    const opened = sent(calls('questions/list').at(-1))
    assert.equal(String(opened.chapter_menu_id), chapter)
    await page.goBack()

    // deleted after the dialog: gone from the list and the service
    await card(page, edited).locator('.note-card__more').click()
    await page.locator('.k-sheet__item', { hasText: '删除' }).click()
    await page.locator('.k-modal__content', { hasText: '确定删除这条笔记吗？' }).waitFor()
    await page.locator('.k-modal__button--confirm', { hasText: '删除' }).click()
    await toast(page, '删除成功').waitFor()
    await card(page, edited).waitFor({ state: 'detached' })
    assert.equal(sql(`SELECT COUNT(*) FROM user_notes WHERE question_id = ${question}`), '0')
  })
})
