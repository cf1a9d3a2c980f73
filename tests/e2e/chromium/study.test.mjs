// The study tools in Chromium through the real relay and stand-in service:
// the five settings (stored, reported to the service, kept across a reload),
// night mode over the whole page, text size, the draft pad, the image viewer
// from a picture in rich text, the explanation page's rules, and a chapter's
// first window answered by keyboard alone.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { useStack, serviceSql } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { signedInSession } from '../lib/session.mjs'
import { withBrowser, shoot, stored } from '../lib/scenario.mjs'

const stack = useStack()

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`).map((r) => ({ ...r.query, ...r.body }))
const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

// The seeded chapter whose first window holds every way of answering.
function mixedChapter() {
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' AND EXISTS (SELECT 1 FROM questions q WHERE q.chapter_id = ch.id) ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const rows = sql(`SELECT position, style_type, answer FROM questions WHERE chapter_id = ${chapter} ORDER BY position`).split('\n')
  const questions = new Map(rows.map((row) => row.split('\t')).map(([p, type, answer]) => [Number(p), { type, answer }]))
  return { chapter, course, questions }
}
const address = (route, { course, chapter }, extra = '') =>
  `#/pages/${route}/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}${extra}`

const page$ = (page) => page.locator('.k-page:visible .tq-page')
const slide = (page) => page$(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const toast = (page, text) => page.locator('.k-toast__title', { hasText: text })
async function atNumber(page, n) {
  await page$(page).locator('.tq-progress__counter', { hasText: new RegExp(`^${n}/ `) }).waitFor({ timeout: 10000 })
}
const tool = (page, text) => page$(page).locator('.tq-tool', { hasText: text })
const settingSwitch = (page, field) => page.locator(`.settings-popup__switch[data-field="${field}"]`)

test('the five settings: stored, reported, kept across a reload; night mode and text size over the whole page', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const chapter = mixedChapter()
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: address('training_question', chapter), storage: session.storage })
    await atNumber(page, 1)
    const stemSize = () => slide(page).locator('.q-stem').evaluate((el) => getComputedStyle(el).fontSize)
    assert.equal(await stemSize(), '18px')
    await tool(page, '设置').click()
    await page.locator('.settings-popup').waitFor()
    await shoot(page, 'study-settings')
    await page.locator('.settings-popup__font', { hasText: '超大' }).click()
    for (const field of ['light_model', 'is_reading_mode', 'node_explain', 'auto_next']) await settingSwitch(page, field).click()
    assert.equal(await stemSize(), '21px')
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'night')
    const pageBackground = await page$(page).evaluate((el) => getComputedStyle(el).backgroundColor)
    assert.equal(pageBackground, 'rgb(1, 0, 0)')
    assert.equal(await slide(page).evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(43, 47, 53)')
    await shoot(page, 'study-settings-night')
    await page.keyboard.press('Escape')
    await page.locator('.settings-popup').waitFor({ state: 'detached' })
    await slide(page).locator('.q-analysis').waitFor()
    await shoot(page, 'study-practice-night')

    const expected = { font: '3', light_model: '1', reading_model: '1', node_explain: '0', auto_next: '1' }
    const reported = Object.fromEntries(calls('users/user_app_setting').map((d) => [d.event, String(d.value)]))
    assert.deepEqual(reported, expected)
    assert.deepEqual(
      await Promise.all(['font_model', 'light_model', 'is_reading_mode', 'node_explain', 'auto_next'].map((k) => stored(page, `training_question_${k}`))),
      [3, true, true, false, false],
    )
    const kept = sql("SELECT event || '=' || value FROM user_settings ORDER BY event").split('\n')
    assert.deepEqual(kept, ['auto_next=1', 'font=3', 'light_model=1', 'node_explain=0', 'reading_model=1'])

    await page.reload()
    await atNumber(page, 1)
    assert.equal(await stemSize(), '21px')
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'night')
    // night mode is the whole client's: home and its tab bar too, and back on
    // the question page it still holds
    await page.evaluate(() => {
      location.hash = '#/pages/home/index'
    })
    const home = page.locator('.k-page[data-route="/pages/home/index"]:visible')
    await home.waitFor()
    assert.equal(await home.evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(43, 47, 53)')
    assert.equal(await page.locator('.k-tabbar').evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(43, 47, 53)')
    await page.goBack()
    await atNumber(page, 1)
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'night')
    await tool(page, '设置').click()
    for (const [field, on] of [['light_model', 'true'], ['is_reading_mode', 'true'], ['node_explain', 'false'], ['auto_next', 'false']]) {
      assert.equal(await settingSwitch(page, field).getAttribute('aria-checked'), on, field)
    }
    assert.equal(await page.locator('.settings-popup__font.is-on').innerText(), '超大')
    // night mode off gives the day palette back
    await settingSwitch(page, 'light_model').click()
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme ?? ''), '')
  })
})

test('the draft pad draws, takes back, puts back and clears; the image viewer opens from a picture in rich text', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const chapter = mixedChapter()
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: address('training_question', chapter), storage: session.storage })
    await atNumber(page, 1)
    await tool(page, '草稿').click()
    const canvas = page.locator('.drawing-dialog__canvas')
    await canvas.waitFor()
    await page.waitForTimeout(50)
    const inked = () => canvas.evaluate((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
      let n = 0
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n += 1
      return n
    })
    const [w, ratio] = await canvas.evaluate((c) => [c.width, devicePixelRatio])
    assert.equal(w, Math.round(964 * ratio), 'one canvas pixel per device pixel')
    await page.mouse.move(200, 300)
    await page.mouse.down()
    await page.mouse.move(320, 360, { steps: 8 })
    await page.mouse.up()
    const one = await inked()
    assert.ok(one > 100, 'the stroke is drawn')
    await page.mouse.click(500, 500)
    assert.ok((await inked()) > one, 'a tap leaves a dot')
    const button = (text) => page.locator('.drawing-dialog__tool', { hasText: text })
    await shoot(page, 'study-draft')
    await button('撤销').click()
    await button('撤销').click()
    assert.equal(await inked(), 0)
    await button('恢复').click()
    assert.equal(await inked(), one)
    await button('清空').click()
    assert.equal(await inked(), 0)
    await button('关闭').click()
    await canvas.waitFor({ state: 'detached' })

    // the first question in the window with a picture in its stem
    let picture = null
    for (let n = 1; n <= 20 && !picture; n += 1) {
      if ((await slide(page).locator('.q-stem img').count()) > 0) picture = slide(page).locator('.q-stem img').first()
      else {
        await page$(page).locator('.tq-footer button', { hasText: '下一题' }).click()
        await atNumber(page, n + 1)
      }
    }
    assert.ok(picture, 'a seeded stem carries a picture')
    const src = await picture.getAttribute('src')
    await picture.click()
    const viewer = page.locator('.image-preview__img')
    await viewer.waitFor()
    assert.equal(await viewer.getAttribute('src'), src)
    await page.waitForFunction(() => document.querySelector('.image-preview__img')?.naturalWidth > 0)
    await shoot(page, 'study-image-preview')
    await page.locator('.image-preview').click()
    await viewer.waitFor({ state: 'detached' })
  })
})

test('the explanation page: forced query values, every question solved, answers refused with the exact toast', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const chapter = mixedChapter()
  await withBrowser(async (context) => {
    const hash = address('questions_explain', chapter, '&no_skip_next=0').replace('exam_mode=1', 'exam_mode=2')
    const page = await openClient(context, stack, { hash, storage: session.storage })
    const explain = page.locator('.k-page:visible .questions-explain-page')
    await explain.locator('.tq-progress__counter', { hasText: /^1\/ / }).waitFor({ timeout: 10000 })
    const list = calls('questions/list').at(-1)
    assert.equal(String(list.exam_mode), '5')
    assert.equal(String(list.no_skip_next), '1')
    const current = explain.locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
    await current.locator('.q-analysis').waitFor()
    assert.match(await current.locator('.q-answer-line').innerText(), /您的答案：\s*您未作答/)
    // every loaded slide is drawn
    assert.equal(await explain.locator('.k-pager__slide--empty').count(), 0)
    await current.locator('.q-option').first().click()
    await toast(page, '背题模式下不可作答，请先在设置中关闭').waitFor()
    assert.equal(calls('questions/answer_question').length, 0)
    await explain.locator('.tq-tool', { hasText: '设置' }).click()
    assert.deepEqual(await page.locator('.settings-popup__label').allInnerTexts(), ['字体大小', '夜间模式'])
    await page.locator('.settings-popup__font', { hasText: '大' }).first().click()
    await page.keyboard.press('Escape')
    await current.locator('.q-analysis').waitFor()
    await shoot(page, 'study-explain')
  })
})

test('a window of every question type answered by keyboard alone', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const chapter = mixedChapter()
  const q = chapter.questions
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, {
      hash: address('training_question', chapter),
      storage: { ...session.storage, training_question_auto_next: 'false' },
    })
    await atNumber(page, 1)
    await page.keyboard.press('?')
    await page.locator('.key-help').waitFor()
    await shoot(page, 'study-keys')
    await page.keyboard.press('Escape')
    await page.locator('.key-help').waitFor({ state: 'detached' })

    const sentAnswers = []
    // the first nine: every type (the tenth would lead to the summary)
    for (let n = 1; n <= 9; n += 1) {
      const { type, answer } = q.get(n)
      await atNumber(page, n)
      if (type === 'TKTEST' || type === 'JDTEST') {
        // Tab to the answer box, type, Tab to " 确认回答 ", Enter
        for (let i = 0; i < 40 && !(await slide(page).locator('textarea').evaluate((el) => el === document.activeElement)); i += 1) {
          await page.keyboard.press('Tab')
        }
        await page.keyboard.type('按键作答')
        await page.keyboard.press('ArrowLeft') // moves the caret, not the page
        for (let i = 0; i < 10 && !(await page.evaluate(() => document.activeElement?.classList.contains('q-confirm'))); i += 1) {
          await page.keyboard.press('Tab')
        }
        await page.keyboard.press('Enter')
        sentAnswers.push('按键作答')
      } else if (type === 'BTEST') {
        // Tab into each sub-item's letters and choose there; Enter on a
        // focused letter confirms
        const slots = answer.includes(',') ? answer.split(',') : answer.split('')
        const focusedSub = () => page.evaluate(() => document.activeElement?.closest('[data-sub]')?.getAttribute('data-sub') ?? null)
        for (let s = 0; s < slots.length; s += 1) {
          for (let i = 0; i < 60 && (await focusedSub()) !== String(s); i += 1) await page.keyboard.press('Tab')
          await page.keyboard.press(slots[s].toLowerCase())
        }
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('q-btest-letter')), true)
        await page.keyboard.press('Enter')
        sentAnswers.push(slots.join(','))
      } else {
        const letters = answer.split('')
        // digits choose too
        for (const letter of letters) await page.keyboard.press(String('ABCDEFGH'.indexOf(letter) + 1))
        if (letters.length > 1) await page.keyboard.press('Enter')
        sentAnswers.push(letters.join(''))
      }
      await slide(page).locator('.q-analysis').waitFor()
      await page.keyboard.press('ArrowRight')
    }
    await atNumber(page, 10)
    await page.keyboard.press('ArrowLeft')
    await atNumber(page, 9)
    await page.waitForTimeout(300)
    assert.deepEqual(calls('questions/answer_question').map((d) => d.answer), sentAnswers)
  })
})
