// Question banks, courses, chapters and past papers in Chromium against the
// stand-in service: the progress row and its percentages, the ownership and
// trial rules of chapter leaves, and the paper list's modes. Pages that are
// not part of this suite (practice, exam details) are checked by the address
// the client asked for.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { useStack } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { apiPost, signedInSession } from '../lib/session.mjs'
import { withBrowser, visiblePage, shoot } from '../lib/scenario.mjs'

const LEARNER = 10001

const stack = useStack()

const hashOf = (page) => page.evaluate(() => decodeURIComponent(location.hash))
const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)
const sent = (r) => ({ ...r.query, ...r.body })

async function waitForHash(page, prefix) {
  await page.waitForFunction((p) => decodeURIComponent(location.hash).startsWith(p), prefix, { timeout: 10000 })
}

// Pages of other parts of the client (practice, exam details) may not be in
// the build: then the client's navigation reports the address it could not
// open, and the address is what this suite checks.
const consoleLines = new WeakMap()
function watch(page) {
  const lines = []
  page.on('console', (message) => lines.push(message.text()))
  consoleLines.set(page, lines)
  return page
}
async function waitForAddress(page, prefix, timeout = 10000) {
  const end = Date.now() + timeout
  const lines = consoleLines.get(page) || []
  while (Date.now() < end) {
    if ((await hashOf(page)).startsWith(`#${prefix}`)) return 'opened'
    if (lines.some((line) => line.includes('open page') && line.includes(prefix))) return 'asked for'
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
  throw new Error(`the client did not ask for ${prefix}; address ${await hashOf(page)}`)
}

// Back to a list page by loading its address afresh (the client may have
// moved on to its start page after an address it has no page for).
async function reopen(page, url) {
  await page.goto('about:blank')
  await page.goto(url)
}

// The learner's progress is written straight into the service's database:
// answering questions belongs to the practice page, which this suite does
// not drive.
function sql(statement) {
  return execFileSync('sqlite3', [join(stack.serviceDataDir, 'kavio-service.db'), statement], { encoding: 'utf8' }).trim()
}
function answerQuestionsOf(chapterName, examinationId, { count, right }) {
  const chapter = sql(
    `SELECT ch.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = ${examinationId} ` +
      `AND ch.name = '${chapterName}' ORDER BY c.sort, c.id LIMIT 1`,
  )
  const ids = sql(`SELECT id FROM questions WHERE chapter_id = ${chapter} ORDER BY position LIMIT ${count}`).split('\n').filter(Boolean)
  assert.equal(ids.length, count, `chapter ${chapterName} has ${count} questions`)
  ids.forEach((id, i) => sql(`INSERT OR REPLACE INTO user_answers (user_id, question_id, answer, is_right, updated_at) VALUES (${LEARNER}, ${id}, 'A', ${i < right ? 1 : 0}, 1)`))
}

async function switchTo(session, examinationId) {
  const answer = await apiPost(stack.serviceOrigin, 'home/change_examination_code1_v4', { sid: session.sid, dno: session.dno, examination_id: examinationId, is_back_data: 0, src: '' })
  assert.equal(Number(answer.error_code), 0, JSON.stringify(answer))
}

const pct = (a, b) => (Number(b) === 0 ? '0.00' : ((Number(a) / Number(b)) * 100).toFixed(2))

test('question banks, then course → chapter → sub-chapter → owned leaf, with the progress figures of the service', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await switchTo(session, 1)
  answerQuestionsOf('第一节 定义与分类', 1, { count: 4, right: 3 })
  await withBrowser(async (context) => {
    const page = watch(await openClient(context, stack, { hash: '#/pages/exam_menu/index', storage: session.storage }))
    const banks = visiblePage(page)
    await banks.locator('.library-card').first().waitFor()
    assert.ok(calls('home/exam_menu_v6').length >= 1)
    // practice courses come with sections, the past-paper course as a card with a button
    await banks.locator('.library-card__row').first().waitFor()
    await banks.locator('.library-card--plain .library-card__button', { hasText: '去做真题' }).waitFor()
    await shoot(page, 'exam-menu')

    await page.goto(`${stack.webOrigin}/index.html#/pages/course_list/index?title=${encodeURIComponent('我的课程')}`)
    const list = visiblePage(page)
    await list.locator('.progress-row').first().waitFor()
    await page.locator('.k-navbar__title:visible', { hasText: '我的课程' }).waitFor()
    const courseCall = calls('courses/list_v5').at(-1)
    assert.equal(sent(courseCall).title, '我的课程')
    const first = list.locator('.progress-row').first()
    await first.getByText('已购').waitFor()
    // 4 answered of the first course's questions, 3 right
    const figures = await first.locator('.progress-row__figures').innerText()
    const [done, total] = figures.split(/\s+/)[0].split('/')
    assert.equal(done, '4')
    assert.match(figures, new RegExp(`完成度: ${pct(4, total)}%`))
    assert.match(figures, /正确率: 75\.00%/)
    // a course without answers shows only its counts
    const second = await list.locator('.progress-row').nth(1).locator('.progress-row__figures').innerText()
    assert.match(second, /^0\/\d+$/)
    await shoot(page, 'course-list')

    await first.click()
    await waitForHash(page, '#/pages/chapter_menu_list/index?course_id=')
    const chapters = visiblePage(page)
    await chapters.locator('.progress-row', { hasText: '第一章 基本概念' }).click()
    await waitForHash(page, '#/pages/chapter_menu_list/index?course_id=')
    await page.waitForFunction(() => decodeURIComponent(location.hash).includes('parent_id='))
    const sections = visiblePage(page)
    const leaf = sections.locator('.progress-row', { hasText: '第一节 定义与分类' })
    await leaf.waitFor()
    assert.match(await leaf.innerText(), /4\/\d+/)
    const sent1 = sent(calls('chapter_menus/index_v5').at(-1))
    assert.ok(sent1.parent_id, 'the sub-chapter list forwards the address query')
    await shoot(page, 'chapter-list')
    await leaf.click()
    await waitForAddress(page, '/pages/training_question/index?method=chapter_questions&exam_mode=1')
  })
})

test('an examination not owned: a trial leaf opens until it was tried, then the purchase page; other leaves go to purchase', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await switchTo(session, 5)
  await withBrowser(async (context) => {
    const page = watch(await openClient(context, stack, { hash: '#/pages/course_list/index', storage: session.storage }))
    const list = visiblePage(page)
    await list.locator('.progress-row').first().waitFor()
    assert.equal(await list.getByText('已购').count(), 0)
    await list.locator('.progress-row').first().click()
    await waitForHash(page, '#/pages/chapter_menu_list/index?course_id=')
    await visiblePage(page).locator('.progress-row', { hasText: '第一章 基本概念' }).click()
    await page.waitForFunction(() => decodeURIComponent(location.hash).includes('parent_id='))
    const sections = visiblePage(page)
    await sections.locator('.progress-row').first().waitFor()
    const sectionsUrl = page.url()
    // the trial leaf, untried: the questions
    await sections.locator('.progress-row', { hasText: '第一节 定义与分类' }).click()
    await waitForAddress(page, '/pages/training_question/index?method=chapter_questions')

    // the learner tries it; the list reloads and the leaf now leads to purchase
    answerQuestionsOf('第一节 定义与分类', 5, { count: 1, right: 0 })
    await reopen(page, sectionsUrl)
    const reloaded = visiblePage(page)
    const tried = reloaded.locator('.progress-row', { hasText: '第一节 定义与分类' })
    await tried.locator('.progress-row__figures', { hasText: /^1\// }).waitFor()
    await tried.click()
    await waitForHash(page, '#/pages/webview/index?url=')
    assert.match(await hashOf(page), /\/m\/products\/detail\?product_id=5/)
    await reopen(page, sectionsUrl)
    // not a trial: purchase at once
    await visiblePage(page).locator('.progress-row', { hasText: '第二节 基本特征' }).click()
    await waitForHash(page, '#/pages/webview/index?url=')
    assert.match(await hashOf(page), /\/m\/products\/detail\?product_id=5/)
  })
})

test('past-paper courses and the paper list: first paper open, toggling, exam and practice modes', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await switchTo(session, 1)
  // four questions of the 2023 paper answered, three of them right
  const paper = sql("SELECT id FROM papers WHERE name = '2023年临床执业医师真题'")
  const paperTotal = Number(sql(`SELECT COUNT(*) FROM questions WHERE paper_id = ${paper}`))
  sql(`SELECT id FROM questions WHERE paper_id = ${paper} ORDER BY position LIMIT 4`).split('\n').forEach((id, i) =>
    sql(`INSERT OR REPLACE INTO user_answers (user_id, question_id, answer, is_right, updated_at) VALUES (${LEARNER}, ${id}, 'A', ${i < 3 ? 1 : 0}, 1)`),
  )
  await withBrowser(async (context) => {
    const page = watch(await openClient(context, stack, {
      hash: `#/pages/course_paper_list/index?examination_id=1&title=${encodeURIComponent('历年真题')}`,
      storage: session.storage,
    }))
    const courses = visiblePage(page)
    await courses.locator('.old-exam__row').first().waitFor()
    await courses.getByText('真题错题').waitFor()
    await courses.locator('.old-exam__row').first().getByText('已购').waitFor()
    await courses.locator('.old-exam__row').first().click()
    await waitForHash(page, '#/pages/chapter_menu_paper_list/index?course_id=')

    const papers = visiblePage(page)
    await papers.locator('.paper').first().waitFor()
    const count = await papers.locator('.paper').count()
    assert.ok(count >= 2)
    // only the first paper is open
    assert.equal(await papers.locator('.paper--open').count(), 1)
    assert.equal(await papers.locator('.paper').first().getAttribute('class'), 'paper paper--open')
    // no exams taken, nothing practised: the modes carry no figures
    assert.equal(await papers.locator('.paper-mode--exam').first().innerText(), '考试模式')
    assert.equal(await papers.locator('.paper-mode--practice').first().innerText(), '练习模式')
    // several papers may be open at once; a closed one shows no modes
    await papers.locator('.paper__head').nth(1).click()
    assert.equal(await papers.locator('.paper--open').count(), 2)
    const rounded = Math.round((4 / paperTotal) * 10000) / 100
    assert.equal(await papers.locator('.paper').nth(1).locator('.paper-mode--practice').innerText(), `练习模式\n 完成度: ${rounded}% 正确率: 75%`)
    // the learner sat the 2022 paper twice: the exam mode shows the count and best score
    const sat = papers.locator('.paper', { hasText: '2022年临床执业医师真题' })
    await sat.locator('.paper__head').click()
    assert.match(await sat.locator('.paper-mode--exam').innerText(), /^考试模式\s*完成2次 最高得分 86$/)
    await sat.locator('.paper__head').click()
    await shoot(page, 'paper-list')
    await papers.locator('.paper__head').first().click()
    assert.equal(await papers.locator('.paper--open').count(), 1)

    const papersUrl = page.url()
    await papers.locator('.paper--open .paper-mode--exam').click()
    await waitForAddress(page, '/pages/simulated_exam_detail/index?examination_paper_id=')
    await reopen(page, papersUrl)
    // the list opens the first paper again
    await page.waitForFunction(() => document.querySelectorAll('.k-page:not([style*="none"]) .paper--open').length === 1)
    await visiblePage(page).locator('.paper--open .paper-mode--practice').click()
    await waitForAddress(page, '/pages/training_question/index?method=paper_questions&exam_mode=1')
  })
})

test('a past-paper course without the exam mode offers only practice', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await switchTo(session, 6)
  await withBrowser(async (context) => {
    const page = watch(await openClient(context, stack, { hash: '#/pages/course_paper_list/index?examination_id=6', storage: session.storage }))
    const courses = visiblePage(page)
    await courses.locator('.old-exam__row').first().waitFor()
    await courses.locator('.old-exam__row').first().click()
    await waitForHash(page, '#/pages/chapter_menu_paper_list/index?course_id=')
    const papers = visiblePage(page)
    await papers.locator('.paper--open .paper-mode--practice').waitFor()
    assert.equal(await papers.locator('.paper-mode--exam').count(), 0)
  })
})

test('the paper list of an examination not owned leads both modes to the purchase page', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  await switchTo(session, 5)
  await withBrowser(async (context) => {
    const page = watch(await openClient(context, stack, { hash: '#/pages/course_paper_list/index?examination_id=5', storage: session.storage }))
    const courses = visiblePage(page)
    await courses.locator('.old-exam__row').first().waitFor()
    assert.equal(await courses.getByText('已购').count(), 0)
    await courses.locator('.old-exam__row').first().click()
    await waitForHash(page, '#/pages/chapter_menu_paper_list/index?course_id=')
    await visiblePage(page).locator('.paper--open .paper-mode--exam').click()
    await waitForHash(page, '#/pages/webview/index?url=')
    assert.match(await hashOf(page), /\/m\/products\/detail\?product_id=5/)
  })
})

test('wrong-question chapters list the chapters of wrong answers and open the preferred address', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  answerQuestionsOf('第二节 基本特征', 1, { count: 2, right: 0 })
  await withBrowser(async (context) => {
    const page = watch(await openClient(context, stack, { hash: '#/pages/user_question_chapter_list/index?type=2', storage: session.storage }))
    const list = visiblePage(page)
    const row = list.locator('.progress-row', { hasText: '第二节 基本特征' }).first()
    await row.waitFor()
    await page.locator('.k-navbar__title:visible', { hasText: '错题章节' }).waitFor()
    assert.equal(sent(calls('user_questions/chapter_index').at(-1)).type, '2')
    await row.click()
    await waitForAddress(page, '/pages/wrong_paper_list/index?type=2&chapter_menu_id=')
  })
})
