// The study journal in Chromium through the real relay and stand-in service,
// one learner and one browser profile through three scenes: answers given
// while the service is down wait on this computer, survive a reload and land
// once when it is back; the journal goes out as a file and comes back in
// with a seeded month (a broken file is refused and changes nothing), which
// the statistics page draws by day and by night; and today's review runs
// whole with the service stopped.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { useStack, serviceSql } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { launchBrowser } from '../lib/browser.mjs'
import { signedInSession } from '../lib/session.mjs'
import { shoot, stored } from '../lib/scenario.mjs'

const stack = useStack()
const sql = (statement) => serviceSql(stack.serviceDataDir, statement)
const answerCalls = () => stack.requests().filter((r) => r.path === '/api/questions/answer_question')
const sentId = (r) => String({ ...r.query, ...r.body }.chapter_question_id)

const DAY = 86400000
const files = mkdtempSync(join(tmpdir(), 'kavio-journal-'))

// A seeded chapter with six choice questions (one letter, or several
// confirmed; a case's questions answer their own way) in its first window
// of ten, and their positions and answers.
const CHOICES = "('ATEST','PDTEST','XTEST')"
function choiceChapter() {
  const [chapter, course] = sql(
    'SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND ' +
      `(SELECT COUNT(*) FROM questions q WHERE q.chapter_id = ch.id AND q.position <= 10 AND q.style_type IN ${CHOICES}) >= 6 ORDER BY ch.id LIMIT 1`,
  ).split('\t')
  const rows = sql(
    `SELECT id, position, style_type, answer FROM questions WHERE chapter_id = ${chapter} AND position <= 10 AND style_type IN ${CHOICES} ORDER BY position LIMIT 6`,
  )
  const questions = rows
    .split('\n')
    .map((row) => row.split('\t'))
    .map(([id, position, type, answer]) => ({
      id,
      position: Number(position),
      multiple: type === 'XTEST' || answer.length > 1,
      answer: answer.replaceAll(',', ''),
    }))
  return { chapter, course, questions }
}

const practice = (page) => page.locator('.training-question-page:visible')
const review = (page) => page.locator('.journal-review-page:visible')
const slideOf = (view) => view.locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const line = (page) => page.locator('.journal-line')
const toast = (page, text) => page.locator('.k-toast__title', { hasText: text }).waitFor({ timeout: 10000 })
const other = (answer) => ['A', 'B', 'C', 'D'].find((letter) => !answer.includes(letter))
const next = (view) => view.locator('.tq-footer button', { hasText: '下一题' }).click()
const atNumber = (view, n) => view.locator('.tq-progress__counter', { hasText: new RegExp(`^${n}/ `) }).waitFor({ timeout: 10000 })

// Goes on to question `n` and answers it with `letters` (confirmed when the
// question takes several). Auto-next is off for these scenes.
const counter = async (view) => Number((await view.locator('.tq-progress__counter').innerText()).split('/')[0])
async function answerAt(view, n, letters, { multiple = false } = {}) {
  for (let shown = await counter(view); shown !== n; shown = await counter(view)) {
    assert.ok(shown < n, `question ${n} comes after ${shown}`)
    await next(view)
    await until(async () => (await counter(view)) !== shown, `a move on from ${shown}`)
  }
  for (const letter of letters) await slideOf(view).locator(`.q-option[data-option="${letter}"]`).click()
  // a review does not know the kind beforehand: the confirm button says
  if (multiple || (await slideOf(view).locator('.q-confirm').isVisible())) await slideOf(view).locator('.q-confirm').click()
  await slideOf(view).locator('.q-analysis').waitFor()
}

async function until(check, what, timeout = 15000) {
  const deadline = Date.now() + timeout
  while (Date.now() < deadline) {
    if (await check()) return
    await new Promise((resolve) => setTimeout(resolve, 200))
  }
  assert.fail(`waited in vain: ${what}`)
}

let browser
let page
let chapter
test.before(async () => {
  browser = await launchBrowser()
})
test.after(async () => {
  await browser?.close()
})

test('answers given while the service is down wait here, survive a reload and land once when it is back', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  chapter = choiceChapter()
  const q = chapter.questions
  page = await openClient(browser.context, stack, {
    hash: `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${chapter.course}&chapter_menu_id=${chapter.chapter}`,
    storage: { ...session.storage, training_question_auto_next: 'false' },
  })
  // the first answer while the service answers: kept, sent at once
  await atNumber(practice(page), 1)
  await answerAt(practice(page), q[0].position, q[0].answer, q[0])
  await until(async () => answerCalls().length === 1, 'the first answer reaches the service')

  await stack.stopService()
  // five more, wrong and right: judged here as always, the line tells they wait
  const given = [other(q[1].answer), q[2].answer, other(q[3].answer), q[4].answer, other(q[5].answer)]
  for (const [i, letters] of given.entries()) await answerAt(practice(page), q[i + 1].position, letters, q[i + 1])
  await line(page).filter({ hasText: '（5）' }).waitFor()
  assert.match(await line(page).innerText(), /答案已保存在本机，连接恢复后会自动提交/)
  await shoot(page, 'journal-offline-line')

  // a reload with the service still down: the five are still here, and a
  // new sequence cannot open (today's review is offered)
  await page.reload()
  await page.locator('.k-modal__title', { hasText: '网络不可用' }).waitFor({ timeout: 15000 })
  await line(page).filter({ hasText: '（5）' }).waitFor()
  await page.locator('.k-modal__button', { hasText: '返回' }).click()

  await stack.restartService()
  await line(page).waitFor({ state: 'hidden', timeout: 20000 })
  const ids = answerCalls().map(sentId)
  assert.deepEqual(
    ids,
    q.map((question) => question.id),
    'each answer once, in the order given',
  )
  const user = sql(`SELECT user_id FROM sessions WHERE sid = '${session.sid}'`)
  const rows = sql(`SELECT question_id, answer FROM user_answers WHERE user_id = ${user} AND question_id IN (${ids.join(',')}) ORDER BY question_id`)
  assert.equal(rows.split('\n').length, 6)
  const storedAnswers = new Map(
    rows
      .split('\n')
      .map((row) => row.split('\t'))
      .map(([id, answer]) => [id, answer.replaceAll(',', '')]),
  )
  for (const [i, letters] of given.entries()) assert.equal(storedAnswers.get(q[i + 1].id), letters, `answer ${i + 2} stored as given`)
})

// A month of answers over the journal's questions, across three chapters,
// with schedules overdue, due today and ahead.
function seededMonth(exported, now) {
  const ids = exported.questions.map((question) => question.id)
  const titles = ['第一章 细胞', '第二章 组织', '第三章 器官']
  const answers = []
  for (let day = 1; day < 30; day += 1) {
    if (day % 9 === 0) continue // a gap: the streak counts from the last one
    for (let n = 0; n < (day * 7) % 13; n += 1) {
      const id = ids[n % ids.length]
      const at = now - day * DAY + n * 60000
      answers.push({
        key: `${at}:${id}`,
        at,
        question_id: id,
        answer: 'A',
        right: (day + n) % 3 !== 0,
        context: { kind: 'practice', title: titles[n % 3] },
      })
    }
  }
  const cards = ids.map((id, i) => {
    const due = now + (i - 2) * DAY
    return {
      question_id: id,
      due,
      stability: 3,
      difficulty: 5,
      elapsed_days: 3,
      scheduled_days: 3,
      learning_steps: 0,
      reps: 3,
      lapses: 1,
      state: 2,
      last_review: now,
    }
  })
  return { ...exported, answers: [...exported.answers, ...answers], cards }
}

async function shootDayAndNight(page, name) {
  await shoot(page, `${name}-day`)
  await page.evaluate(() => globalThis.kavio.setNightMode(true))
  await shoot(page, `${name}-night`)
  await page.evaluate(() => globalThis.kavio.setNightMode(false))
}

async function openSettings() {
  await page.goto(`${stack.webOrigin}/index.html#/pages/mine/settings/index`)
  await page.locator('[data-row="journal-export"]').waitFor()
}

test('the journal goes out as a file and a seeded month comes back in; a broken file changes nothing; the month in pictures', async () => {
  await openSettings()
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('[data-row="journal-export"]').click()])
  assert.match(download.suggestedFilename(), /^kavio-journal-\d{4}-\d\d-\d\d\.json$/)
  const exported = JSON.parse(readFileSync(await download.path(), 'utf8'))
  assert.equal(exported.format, 'kavio-journal')
  assert.equal(exported.answers.length, 6)
  assert.equal(exported.questions.length, 6)
  assert.equal(exported.cards.length, 3, 'a schedule for each question answered wrongly')

  const importFile = async (path) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('[data-row="journal-import"]').click()])
    await chooser.setFiles(path)
  }
  const broken = join(files, 'broken.json')
  writeFileSync(broken, JSON.stringify({ ...exported, answers: [{ at: 1 }] }))
  await importFile(broken)
  // the answer that cannot be read is left out and counted; the rest is taken
  await page.locator('.k-modal__content', { hasText: '已导入 0 条答题记录；另有 1 条记录内容有误，未导入' }).waitFor()
  await page.locator('.k-modal__button').last().click()

  const month = seededMonth(exported, Date.now())
  const good = join(files, 'month.json')
  writeFileSync(good, JSON.stringify(month))
  await importFile(good)
  await toast(page, `已导入 ${month.answers.length - 6} 条答题记录`)
  // the same file again adds nothing
  await importFile(good)
  await toast(page, '已导入 0 条答题记录')
  // what the journal now holds, with the ways to free room
  await page.locator('[data-test="journal-holding"]', { hasText: `${month.answers.length} 条答题记录` }).waitFor()
  await shootDayAndNight(page, 'journal-settings')

  await page.goto(`${stack.webOrigin}/index.html#/pages/mine/index`)
  await page.locator('[data-test="journal-stats"]').click()
  const stats = page.locator('.stats')
  await stats.locator('.uplot').first().waitFor()
  const judged = month.answers.filter((a) => a.at > Date.now() - 30 * DAY && a.right !== null).length
  assert.equal(await stats.locator('[data-test="total"]').innerText(), String(judged))
  assert.equal(await stats.locator('[data-test="streak"]').innerText(), '9', 'today and the eight days before the empty ninth')
  assert.equal(await stats.locator('[data-test="chapter-row"]').count(), 4)
  assert.equal(await stats.locator('canvas').count(), 2)
  await shootDayAndNight(page, 'journal-stats')
})

test("today's review runs whole with the service stopped and sends nothing", async () => {
  await stack.stopService()
  // the client opened afresh on home, as after a restart without a network
  await page.goto('about:blank')
  await page.goto(`${stack.webOrigin}/index.html#/pages/home/index`)
  const entry = page.locator('[data-test="today-review"]')
  await entry.filter({ hasText: '题待复习' }).waitFor({ timeout: 15000 })
  const due = Number((await entry.locator('.home-review__badge').innerText()).trim())
  assert.ok(due >= 3, `the overdue and today's schedules are due (${due})`)
  await shootDayAndNight(page, 'journal-home')
  await entry.click()
  const view = review(page)
  await view.locator('.tq-progress__counter', { hasText: new RegExp(`^1/ ${due}`) }).waitFor({ timeout: 15000 })
  await shootDayAndNight(page, 'journal-review')
  for (let n = 1; n <= due; n += 1) {
    await answerAt(view, n, 'A')
    if (n === 1) {
      await shoot(page, 'journal-review-answered')
      // the analysis offers nothing that would need the service
      const analysis = view.locator('.q-analysis:visible')
      await analysis.waitFor()
      for (const label of ['纠错', '重做', '看懂了', '没看懂']) assert.equal(await analysis.getByText(label, { exact: true }).count(), 0, label)
    }
  }
  await next(view)
  await toast(page, '今日复习已完成')
  await entry.filter({ hasText: '今天没有需要复习的题' }).waitFor({ timeout: 10000 })
  assert.equal(await line(page).count(), 0, 'nothing waits to be sent')
  assert.equal(await stored(page, 'journal_account_0').then((known) => typeof known?.account), 'string')
  await stack.restartService()
})
