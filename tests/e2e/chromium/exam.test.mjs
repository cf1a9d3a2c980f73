// Simulated exams in Chromium through the real relay and stand-in service: a
// learner starts an exam from a past paper's "考试模式", answers across two
// windows while the count-down follows the service's figure, leaves and
// continues from "继续考试 >", hands in after the unanswered-questions check,
// reads the result (table, figures, advice) and retakes; a second sitting
// runs out of time on the service: its answers are refused and the hand-in
// from the card still works.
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
const hashOf = (page) => page.evaluate(() => decodeURIComponent(location.hash))

async function waitForHash(page, prefix, timeout = 10000) {
  const end = Date.now() + timeout
  while (Date.now() < end) {
    if ((await hashOf(page)).startsWith(`#${prefix}`)) return
    await page.waitForTimeout(100)
  }
  throw new Error(`expected ${prefix}, at ${await hashOf(page)}`)
}

const exam = (page) => page.locator('.qs-page:visible')
const slide = (page) => exam(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const footer = (page, text) => exam(page).locator('.qs-footer__button', { hasText: text })
const countdown = (page) => exam(page).locator('[data-countdown]')
const modal = (page) => page.locator('.k-modal')
const modalButton = (page, text) => modal(page).locator('.k-modal__button', { hasText: text })

async function atNumber(page, n) {
  await exam(page).locator('.qs-progress__counter', { hasText: new RegExp(`^${n}/ `) }).waitFor({ timeout: 10000 })
}

// The paper's questions by 1-based position: type, answer, sub-item count.
function paperQuestions(paperId) {
  const rows = sql(`SELECT position, style_type, answer, json_array_length(test_items) FROM questions WHERE paper_id = ${paperId} ORDER BY position, id`)
  return rows.split('\n').map((row) => {
    const [position, type, answer, subs] = row.split('\t')
    return { position: Number(position), type, answer, subs: Number(subs) }
  })
}

// Answers the current question of the given record; `wrong` picks another
// letter for a choice question.
async function answerCurrent(page, q, { wrong = false } = {}) {
  const card = slide(page)
  if (q.type === 'TKTEST' || q.type === 'JDTEST') {
    await card.locator('textarea').fill('我的作答')
    await card.locator('.q-confirm').click()
    return
  }
  if (q.type === 'BTEST') {
    const subs = card.locator('.q-btest-sub')
    for (let i = 0; i < q.subs; i += 1) await subs.nth(i).locator('.q-btest-letter').first().click()
    await card.locator('.q-confirm').click()
    return
  }
  const letters = wrong ? ['A', 'B', 'C', 'D'].filter((l) => !q.answer.includes(l)).slice(0, q.answer.length) : q.answer.split('')
  for (const letter of letters) await card.locator(`.q-option[data-option="${letter}"]`).click()
  if (q.answer.length > 1) await card.locator('.q-confirm').click()
}

const remaining = (text) => {
  const [h, m, s] = text.split(':').map(Number)
  return h * 3600 + m * 60 + s
}

test('start from a paper, two windows, leave and continue, hand in, result, retake, a sitting out of time', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const [paperId, course] = sql(
    "SELECT p.id, p.course_id FROM papers p JOIN courses c ON c.id = p.course_id WHERE c.examination_id = 1 AND p.year = 2021",
  ).split('\t')
  const qs = paperQuestions(paperId)
  assert.ok(qs.length > 20, 'the long paper spans several windows')

  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: `#/pages/chapter_menu_paper_list/index?course_id=${course}`, storage: session.storage })
    const papers = visiblePage(page)
    const paper = papers.locator('.paper', { hasText: '2021年' })
    await paper.locator('.paper__head').click()
    await paper.locator('.paper-mode--exam').click()
    await waitForHash(page, `/pages/simulated_exam_detail/index?examination_paper_id=${paperId}&year=2021`)

    // the details: marks, types, the daily rule of a year paper
    const details = visiblePage(page)
    await details.locator('.exam-detail__main', { hasText: '开始考试' }).waitFor()
    assert.match(await details.innerText(), /考试科目：.*历年真题/)
    assert.match(await details.innerText(), /2\.每天每个科目只能进行2次考试/)
    assert.match(await details.locator('.exam-detail__types').innerText(), /题型[\s\S]*数量/)
    await details.locator('.exam-detail__main').click()
    await waitForHash(page, '/pages/questions_simulated/index?method=simulated_examination_questions&exam_mode=3')

    // the first window, under the service's clock
    await atNumber(page, 1)
    assert.ok(remaining(await countdown(page).innerText()) > 7100, 'two hours on the clock')
    assert.equal(sent(calls('questions/list').at(-1)).is_paging, '1')
    await shoot(page, 'exam-page')
    for (let n = 1; n <= 3; n += 1) {
      await answerCurrent(page, qs[n - 1], { wrong: n === 2 })
      // nothing is judged: no analysis, no right or wrong colours; auto-next moves on
      assert.equal(await slide(page).locator('.q-analysis, .error_active, .btest-wrong').count(), 0)
      await atNumber(page, n + 1)
    }
    assert.equal(calls('questions/answer_question').length, 3)

    // the next window restarts the count-down from the service's figure
    sql(`UPDATE exam_sittings SET deadline = strftime('%s','now') + 3725 WHERE handed_in_at = 0`)
    for (let n = 4; n < 10; n += 1) await footer(page, "下一题").click()
    await atNumber(page, 10)
    await footer(page, '下一题').click()
    await atNumber(page, 11)
    assert.equal(sent(calls('questions/list').at(-1)).answer_position, '11')
    assert.ok(Math.abs(remaining(await countdown(page).innerText()) - 3725) <= 3, await countdown(page).innerText())
    await answerCurrent(page, qs[10])
    await atNumber(page, 12)

    // the card: answered and unanswered only; open and closed, by day and by night
    await footer(page, '答题卡').click()
    const card = page.locator('.exam-card')
    await card.locator('[data-position="11"]').waitFor()
    assert.equal(await card.locator('.exam-card__total').innerText(), '累计答题 4')
    assert.equal(await card.locator('.exam-card__circle.answered').count(), 4)
    assert.equal(await card.locator('[data-position="2"]').getAttribute('class'), 'exam-card__circle answered')
    await shoot(page, 'exam-card')
    await page.keyboard.press('Escape')
    await card.waitFor({ state: 'detached' })

    // leave and continue from the details' record
    await page.goBack()
    await waitForHash(page, '/pages/simulated_exam_detail/index')
    const row = visiblePage(page).locator('.exam-detail__attempt', { hasText: '继续考试 >' })
    await row.waitFor()
    assert.equal(await visiblePage(page).locator('.exam-detail__main').innerText(), '继续考试')
    await row.click()
    await atNumber(page, 12)

    // hand in from the last question, after the unanswered check
    await footer(page, '答题卡').click()
    await card.locator('[data-position="1"]').waitFor()
    await card.locator('.exam-card__grid').evaluate((grid) => { grid.scrollTop = grid.scrollHeight })
    await card.locator(`[data-position="${qs.length}"]`).click()
    await atNumber(page, qs.length)
    await footer(page, '下一题').click()
    await modal(page).waitFor()
    assert.equal(await modal(page).locator('.k-modal__content').innerText(), `有${qs.length - 4}道题没做，确定交卷吗？`)
    await modalButton(page, '取消').click()
    await modal(page).waitFor({ state: 'detached' })
    await footer(page, '下一题').click()
    await modal(page).waitFor()
    await modalButton(page, '交卷').click()
    await waitForHash(page, '/pages/simulated_exam_result/index?sitting_id=')

    // the result
    const result = visiblePage(page)
    await result.locator('[data-score]').waitFor()
    assert.match(await result.locator('.exam-result__table').innerText(), /题型\s*正确\/总题数\s*得分/)
    const figures = await result.locator('.exam-result__figures').innerText()
    assert.match(figures, /4\s*累计答题/)
    assert.match(figures, new RegExp(`${qs.length - 4}\\s*未作答`))
    assert.match(await result.innerText(), /提分建议:/)
    assert.match(await result.innerText(), /根据您的做题情况，发现你在/)
    await shoot(page, 'exam-result')

    // retake: the service's message, then a new sitting
    await result.locator('.exam-result__button--left', { hasText: '重新考试' }).click()
    await modal(page).waitFor()
    assert.match(await modal(page).innerText(), /温馨提示[\s\S]*今天还可以考1次/)
    await modalButton(page, '继续').click()
    await waitForHash(page, '/pages/questions_simulated/index?method=simulated_examination_questions&exam_mode=3')
    await atNumber(page, 1)
    assert.equal(sql('SELECT COUNT(*) FROM exam_sittings WHERE handed_in_at = 0'), '1')

    // night mode, as the settings panel stores it, over the page and its card
    await page.evaluate(() => localStorage.setItem('training_question_light_model', 'true'))
    await page.reload()
    await atNumber(page, 1)
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'night')
    await shoot(page, 'exam-page-night')
    await footer(page, '答题卡').click()
    await card.locator('[data-position="1"]').waitFor()
    await shoot(page, 'exam-card-night')
    await page.keyboard.press('Escape')
    await card.waitFor({ state: 'detached' })

    // the time runs out on the service: the page shows 00:00:00, answers
    // change nothing there, and the card's hand-in still works
    sql('UPDATE exam_sittings SET deadline = started_at WHERE handed_in_at = 0')
    await footer(page, '答题卡').click()
    await card.locator('[data-position="1"]').click()
    await atNumber(page, 1)
    await exam(page).locator('[data-countdown]', { hasText: '00:00:00' }).waitFor()
    await answerCurrent(page, qs[0])
    await atNumber(page, 2)
    // the service refuses the late answer and the learner is told so once
    await modal(page).filter({ hasText: '考试时间已到' }).waitFor()
    await modalButton(page, '确定').click()
    await modal(page).waitFor({ state: 'hidden' })
    assert.equal(sql('SELECT COUNT(*) FROM exam_sitting_answers a JOIN exam_sittings s ON s.id = a.sitting_id WHERE s.handed_in_at = 0'), '0')
    await footer(page, '答题卡').click()
    await card.locator('.exam-card__hand-in').click()
    await waitForHash(page, '/pages/simulated_exam_result/index?sitting_id=')
    await visiblePage(page).locator('[data-score]').waitFor()
    assert.equal(await modal(page).count(), 0, 'no unanswered-questions check from the card')
  })
})
