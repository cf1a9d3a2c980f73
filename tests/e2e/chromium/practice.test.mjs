// Practice in Chromium through the real relay and stand-in service: a
// learner works through a chapter of mixed question types (right and wrong
// single choices, a multiple choice, a BTEST with a skipped slot, text
// answers), marks a favourite, redoes a question, reaches the ten-question
// summary, continues, reloads backwards, jumps from the answer card, clears
// and starts again, and finishes on the result page; the service's request
// log shows every answer, and a restart of the service keeps them. A second
// scenario shows the study modes' looks and the daily exercise's rate page.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack, serviceSql } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { signedInSession } from '../lib/session.mjs'
import { withBrowser, shoot } from '../lib/scenario.mjs'

const stack = useStack()

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)
const sent = (r) => ({ ...r.query, ...r.body })

const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

// The seeded chapter whose first window holds every way of answering, and
// its correct answers by position (1-based).
function mixedChapter() {
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' AND EXISTS (SELECT 1 FROM questions q WHERE q.chapter_id = ch.id) ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const rows = sql(`SELECT position, style_type, answer FROM questions WHERE chapter_id = ${chapter} ORDER BY position`).split('\n')
  const questions = new Map(rows.map((row) => row.split('\t')).map(([position, type, answer]) => [Number(position), { type, answer }]))
  return { chapter, course, questions }
}

const practiceHash = ({ course, chapter }, extra = '') =>
  `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}${extra}`

const practice = (page) => page.locator('.training-question-page:visible')
const slide = (page) => practice(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const footerButton = (page, text) => practice(page).locator('.tq-footer button', { hasText: text })
const option = (page, letter) => slide(page).locator(`.q-option[data-option="${letter}"]`)
const confirmButton = (page) => slide(page).locator('.q-confirm')
const toast = (page, text) => page.locator('.k-toast__title', { hasText: text })

async function atNumber(page, n) {
  await practice(page).locator('.tq-progress__counter', { hasText: new RegExp(`^${n}/ `) }).waitFor({ timeout: 10000 })
}
async function answerShown(page) {
  await slide(page).locator('.q-analysis').waitFor()
}
const plainText = (html) => html.replace(/<[^>]*>/g, '')
const otherLetter = (answer) => ['A', 'B', 'C', 'D'].find((l) => !answer.includes(l))

// Answers the current choice question with `letters`, confirming when the
// question takes several letters.
async function chooseLetters(page, letters, { multiple }) {
  for (const letter of letters) await option(page, letter).click()
  if (multiple) await confirmButton(page).click()
}

test('a chapter of mixed types: answers, favourite, redo, summary, backward reload, card jump, clearing, result, restart', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const chapter = mixedChapter()
  const q = chapter.questions
  assert.equal(q.get(1).type, 'ATEST')
  assert.equal(q.get(6).type, 'BTEST')
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: practiceHash(chapter), storage: session.storage })
    await atNumber(page, 1)
    assert.ok((await page.locator('.k-navbar__title:visible').innerText()).trim().length > 0, 'the page is titled')
    await shoot(page, 'practice-unanswered')

    // 1: a wrong single choice stays, with its analysis
    const wrong = otherLetter(q.get(1).answer)
    await option(page, wrong).click()
    await answerShown(page)
    await page.waitForTimeout(600)
    await atNumber(page, 1)
    assert.match(await slide(page).locator('.q-answer-line').innerText(), new RegExp(`答案：\\s*${q.get(1).answer}\\s*您的答案：\\s*${wrong}`))
    await shoot(page, 'practice-answered-wrong')
    await footerButton(page, '下一题').click()

    // 2 (multiple choice) and 3 (true/false) right: each moves on by itself
    await atNumber(page, 2)
    await chooseLetters(page, q.get(2).answer.split(''), { multiple: true })
    await atNumber(page, 3)
    await option(page, q.get(3).answer).click()
    await atNumber(page, 4)
    await chooseLetters(page, q.get(4).answer.split(''), { multiple: q.get(4).answer.length > 1 })
    await atNumber(page, 5)
    // 5: an ATEST whose answer has two letters is answered as a multiple choice
    assert.equal(q.get(5).answer.length, 2)
    await chooseLetters(page, q.get(5).answer.split(''), { multiple: true })
    await atNumber(page, 6)

    // 6: BTEST with the middle slot skipped: not sent (the third choice would
    // be judged against the second sub-item); then a wrong middle: judged
    // wrong, stays
    const slots = q.get(6).answer.includes(',') ? q.get(6).answer.split(',') : q.get(6).answer.split('')
    assert.ok(slots.length >= 3)
    const sub = (i) => slide(page).locator(`.q-btest-sub[data-sub="${i}"] .q-btest-letter`)
    await sub(0).filter({ hasText: slots[0] }).click()
    await sub(2).filter({ hasText: slots[2] }).click()
    assert.equal(await confirmButton(page).evaluate((el) => el.classList.contains('is-ready')), false)
    // the grey button is only marked aria-disabled: a learner can still press it
    await confirmButton(page).click({ force: true })
    await toast(page, '请为每一小题选择答案').waitFor()
    assert.equal(calls('questions/answer_question').length, 5)
    const wrongMiddle = otherLetter(slots[1])
    await sub(1).filter({ hasText: wrongMiddle }).click()
    await confirmButton(page).click()
    await answerShown(page)
    await atNumber(page, 6)
    // redo it: the service clears it and the analysis goes. The discussion's
    // own first load may toast right after, so every toast shown is recorded
    // rather than waiting for one to still be on screen.
    await page.evaluate(() => {
      window.__toasts = []
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('.k-toast__title')) {
          const said = el.textContent.trim()
          if (said && window.__toasts.at(-1) !== said) window.__toasts.push(said)
        }
      }).observe(document.body, { childList: true, subtree: true, characterData: true })
    })
    await slide(page).locator('.q-redo').click()
    await slide(page).locator('.q-analysis').waitFor({ state: 'detached' })
    await page.waitForFunction(() => window.__toasts.includes('本题答案已清除，你可以重新答题'))
    for (let i = 0; i < slots.length; i += 1) await sub(i).filter({ hasText: slots[i] }).click()
    await confirmButton(page).click()
    await atNumber(page, 7)

    // 7: a fill-in answer typed exactly right moves on
    await slide(page).locator('.q-text-box').fill(plainText(q.get(7).answer))
    await confirmButton(page).click()
    await atNumber(page, 8)
    // 8: a short answer of one's own stays (judged by exact text); favourite it
    await slide(page).locator('.q-text-box').fill('要点一；要点二')
    await confirmButton(page).click()
    await answerShown(page)
    await footerButton(page, '收藏').click()
    await toast(page, '收藏成功').waitFor()
    const collect = stack.requests().filter((r) => r.path === '/api/collect_questions/collect').at(-1)
    assert.equal(String(sent(collect).is_add), '1')
    await footerButton(page, '下一题').click()
    await atNumber(page, 9)
    await chooseLetters(page, q.get(9).answer.split(''), { multiple: q.get(9).answer.length > 1 })
    await atNumber(page, 10)

    // 10 right: the move past the window reaches the ten-question summary
    await option(page, q.get(10).answer).click()
    await page.waitForFunction(() => decodeURIComponent(location.hash).startsWith('#/pages/question_result/index?'), null, { timeout: 10000 })
    assert.match(decodeURIComponent(await page.evaluate(() => location.hash)), /close=1/)
    const result = page.locator('.result-page:visible')
    await result.locator('.result-page__circle').first().waitFor()
    assert.equal(await result.locator('.result-page__circle').count(), 10)
    assert.match(await result.locator('.result-page__grid-title').innerText(), /第1-10题/)
    await shoot(page, 'question-result-summary')

    // continue at 11, then "上一题" on the first loaded question reloads backwards
    await result.locator('.result-page__button', { hasText: '继续做题' }).click()
    await atNumber(page, 11)
    const before = calls('questions/list').length
    await footerButton(page, '上一题').click()
    await atNumber(page, 10)
    const back = sent(calls('questions/list')[before])
    assert.equal(String(back.answer_position), '10')
    assert.ok(back.param_data, 'the backward reload carries the list param_data')

    // the card: statuses of the record, then a jump to 3
    await footerButton(page, '答题卡').click()
    const card = page.locator('.card-popup')
    await card.locator('.card-popup__circle[data-position="1"]').waitFor()
    assert.ok(await card.locator('.card-popup__circle[data-position="1"]').evaluate((el) => el.classList.contains('wrong')))
    assert.ok(await card.locator('.card-popup__circle[data-position="2"]').evaluate((el) => el.classList.contains('right')))
    assert.ok(await card.locator('.card-popup__circle[data-position="11"]').evaluate((el) => el.classList.contains('none')))
    assert.match(await card.locator('.card-popup__totals').innerText(), /累计答题 10/)
    await shoot(page, 'practice-card')
    await card.locator('.card-popup__circle[data-position="3"]').click()
    await atNumber(page, 3)
    await answerShown(page)

    // clear and start again: the record is gone
    await footerButton(page, '答题卡').click()
    await card.locator('.card-popup__action', { hasText: '清空重做' }).click()
    await page.locator('.clear-card__button', { hasText: '确认' }).click()
    await atNumber(page, 1)
    assert.equal(await slide(page).locator('.q-analysis').count(), 0)
    assert.equal(calls('questions/card_reset').length, 1)

    // answer the first again, then jump to the last and finish on the result page
    await option(page, q.get(1).answer).click()
    await atNumber(page, 2)
    await footerButton(page, '答题卡').click()
    await card.locator('.card-popup__circle[data-position="1"].right').waitFor()
    let last = card.locator('.card-popup__circle[data-position="24"]')
    if ((await last.count()) === 0) {
      await card.locator('.card-popup__grid').evaluate((el) => el.scrollTo(0, el.scrollHeight))
    }
    last = card.locator('.card-popup__circle[data-position="24"]')
    await last.click()
    await atNumber(page, 24)
    assert.equal(q.get(24).type, 'TKTEST')
    await slide(page).locator('.q-text-box').fill(plainText(q.get(24).answer))
    await confirmButton(page).click()
    await page.waitForFunction(() => decodeURIComponent(location.hash).startsWith('#/pages/question_result/index?'), null, { timeout: 10000 })
    assert.doesNotMatch(decodeURIComponent(await page.evaluate(() => location.hash)), /close=1/)
    await result.locator('.result-page__circle').nth(23).waitFor()
    const looks = await result.locator('.result-page__circle').evaluateAll((els) => els.map((el) => [...el.classList].find((c) => ['right', 'wrong', 'no-answer'].includes(c))))
    assert.equal(looks.length, 24)
    assert.equal(looks[0], 'right')
    assert.equal(looks[23], 'right')
    assert.equal(looks[2], 'no-answer')
    await shoot(page, 'question-result-complete')

    // every answer reached the service with its 0-based position and the sequence's param_data
    const answers = calls('questions/answer_question').map(sent)
    assert.deepEqual(answers.map((a) => Number(a.answer_position)), [0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 0, 23])
    assert.ok(answers.every((a) => typeof a.param_data === 'string' && a.param_data.length > 0))
    assert.equal(answers[5].answer, `${slots[0]},${wrongMiddle},${slots[2]}`)

    // a restart of the service keeps them: the result page asks again after a reload
    await stack.restartService()
    await page.reload()
    await result.locator('.result-page__circle').nth(23).waitFor()
    const again = await result.locator('.result-page__circle').evaluateAll((els) => els.map((el) => [...el.classList].find((c) => ['right', 'wrong', 'no-answer'].includes(c))))
    assert.deepEqual(again, looks)
  })
})

test('the study modes\' looks, and the daily exercise to its result and rate pages', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const chapter = mixedChapter()
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, {
      hash: practiceHash(chapter, '&answer_position=6'),
      storage: { ...session.storage, training_question_is_reading_mode: 'true' },
    })
    await atNumber(page, 6)
    // reading mode: every question solved at once, answering refused
    await answerShown(page)
    await shoot(page, 'practice-reading-mode')
    await page.evaluate(() => localStorage.setItem('training_question_is_reading_mode', 'false'))
    await page.evaluate(() => localStorage.setItem('training_question_font_model', '3'))
    await page.reload()
    await atNumber(page, 6)
    assert.ok(await practice(page).evaluate((el) => el.classList.contains('k-font-3')))
    await shoot(page, 'practice-font-3')
    await page.evaluate(() => globalThis.kavio.setNightMode(true))
    await shoot(page, 'practice-night')
    await page.evaluate(() => globalThis.kavio.setNightMode(false))

    // the daily exercise ends at the end of its window and offers the rate page
    await page.goto(`${stack.webOrigin}/index.html#/pages/training_question/index?method=daily_exercise_questions&exam_mode=1`)
    await atNumber(page, 1)
    assert.equal(await practice(page).locator('.tq-tool', { hasText: '章节' }).count(), 1)
    const total = Number((await practice(page).locator('.tq-progress__counter').innerText()).split('/ ')[1])
    // "A" wherever a question offers it (a right one moves on by itself), else on by hand
    const onResult = () => page.evaluate(() => location.hash.startsWith('#/pages/question_result/index'))
    for (let n = 1; n <= total && !(await onResult()); n += 1) {
      await atNumber(page, n)
      if ((await option(page, 'A').count()) > 0) {
        await option(page, 'A').click()
        await page.waitForTimeout(450)
      }
      if (await onResult()) break
      const shown = await practice(page).locator('.tq-progress__counter').innerText()
      if (shown.startsWith(`${n}/`)) await footerButton(page, '下一题').click()
    }
    await page.waitForFunction(() => decodeURIComponent(location.hash).startsWith('#/pages/question_result/index?'), null, { timeout: 10000 })
    const result = page.locator('.result-page:visible')
    await result.locator('.result-page__button', { hasText: '正确率对比' }).click()
    await page.waitForFunction(() => location.hash.startsWith('#/pages/node_result/index'), null, { timeout: 10000 })
    const rate = page.locator('.rate-page:visible')
    await rate.locator('.rate-page__summary').waitFor()
    assert.match(await rate.locator('.rate-page__summary').innerText(), /^本次共\d+题，答对\d+题，答错\d+题，未答\d+题$/)
    // the gauge is drawn one canvas pixel per device pixel
    const size = await rate.locator('canvas').evaluate((c) => [c.width, c.getBoundingClientRect().width, devicePixelRatio])
    assert.equal(size[0], Math.round(size[1] * size[2]))
    await shoot(page, 'rate-page')
  })
})
