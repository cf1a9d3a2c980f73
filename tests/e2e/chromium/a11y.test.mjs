// The accessibility walks, run through axe-core in Chromium against the
// stand-in service, by day and by night: every page of the build as it
// opens, then one learner's walk through the states a page reaches only
// when used (a question answered with its analysis and the discussion, the
// study panels, the answer card, a result, an exam and its result, the notes
// browser with notes, the sign-out dialog, the agreement dialog of a first
// start by night). Serious and critical violations fail a walk (colour
// contrast among them, one-character texts included, so both palettes must
// read). With KAVIO_SHOTS=<folder> the page walk leaves one night
// screenshot per page and the state walk one per state and palette, at 964
// and 492 px wide.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { useStack } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { webRoot } from '../lib/web-client.mjs'
import { apiPost, guestSession, signedInSession } from '../lib/session.mjs'
import { phoneScans, phoneConfirms } from '../lib/signin.mjs'
import { withBrowser, shoot } from '../lib/scenario.mjs'
import { builtRoutes, pageQueries, serviceSql } from '../lib/walk.mjs'
import { LOGIN_HASH } from '../lib/signin.mjs'

const AXE_SOURCE = createRequire(join(webRoot, 'package.json'))('axe-core').source
const FAILING = new Set(['serious', 'critical'])

const stack = useStack()

// The start page hands over to the home tab at once; what it shows is
// walked there.
const HANDS_OVER = new Set(['/pages/start/index'])

// The phone with two accounts confirms a code: the service answers with the
// account choice's address, whose key the choice page needs.
async function accountChoiceKey() {
  const guest = await guestSession(stack.serviceOrigin)
  const ids = { dno: guest.dno, sid: guest.sid, type: '4' }
  const qr = await apiPost(stack.serviceOrigin, 'home_uni/scan_login_qrcode', ids)
  const token = String(qr.scan_key ?? qr.token ?? '')
  await phoneScans(stack.serviceOrigin, token)
  await phoneConfirms(stack.serviceOrigin, token, '13800000002')
  const result = await apiPost(stack.serviceOrigin, 'home_uni/scan_login_result', { ...ids, scan_key: token })
  const match = /login_key=([0-9a-f]+)/.exec(JSON.stringify(result))
  assert.ok(match, `no account choice in ${JSON.stringify(result)}`)
  return match[1]
}

async function runAxe(page) {
  // evaluated by the browser's driver, since the client's content policy runs no script tag of ours
  if (!(await page.evaluate(() => Boolean(globalThis.axe)))) await page.evaluate(AXE_SOURCE)
  return page.evaluate(async () => {
    const result = await globalThis.axe.run(document, { resultTypes: ['violations', 'incomplete'] })
    const found = result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary.split('\n').slice(0, 3).join(' / ') })),
    }))
    // axe leaves a text of one character (an answer's letter, an option's
    // badge) undecided, though it measured its colours: judged here
    const short = result.incomplete
      .filter((v) => v.id === 'color-contrast')
      .flatMap((v) => v.nodes)
      .map((n) => ({ target: n.target.join(' '), data: n.any[0]?.data ?? {} }))
      .filter(({ data }) => data.messageKey === 'shortTextContent' && data.contrastRatio < Number.parseFloat(data.expectedContrastRatio))
    if (short.length) {
      found.push({
        id: 'color-contrast-short-text',
        impact: 'serious',
        help: 'A one-character text must meet the contrast ratio too',
        nodes: short.map(({ target, data }) => ({ target, summary: `${data.contrastRatio} (${data.fgColor} on ${data.bgColor}), expected ${data.expectedContrastRatio}` })),
      })
    }
    return found
  })
}

function describeViolations(where, violations) {
  return violations
    .map((v) => {
      const nodes = v.nodes.slice(0, 6).map((n) => `      ${n.target}\n        ${n.summary}`)
      const more = v.nodes.length > 6 ? [`      … and ${v.nodes.length - 6} more`] : []
      return [`  ${where} [${v.impact}] ${v.id}: ${v.help} (${v.nodes.length})`, ...nodes, ...more].join('\n')
    })
    .join('\n')
}

// Lets the page draw what the service sent and the toasts go.
async function settle(page, route) {
  await page.locator(`.k-page[data-route="${route}"]:visible`).waitFor({ timeout: 15000 })
  await page.waitForTimeout(1500)
  await page.locator('.k-toast').waitFor({ state: 'detached', timeout: 5000 }).catch(() => {})
}

test('every built page passes axe by day and by night', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const queries = { ...pageQueries(stack), '/pages/multiple_account/index': `?login_key=${await accountChoiceKey()}` }
  const routes = builtRoutes()
  const failures = []
  const walked = []
  await withBrowser(async (context) => {
    for (const route of routes) {
      const hash = `#${route}${queries[route] ?? ''}`
      const page = await openClient(context, stack, { hash, storage: session.storage })
      try {
        await settle(page, route)
      } catch {
        if (!HANDS_OVER.has(route)) failures.push(`  ${route}: the page did not show (address ${await page.evaluate(() => location.hash)})`)
        await page.close()
        continue
      }
      const name = route.replace(/^\/pages\//, '').replace(/\/index$/, '').replaceAll('/', '-')
      const backgrounds = []
      for (const night of [false, true]) {
        await page.evaluate((on) => globalThis.kavio.setNightMode(on), night)
        await page.waitForTimeout(200)
        backgrounds.push(await page.locator('.k-page:visible').evaluate((el) => getComputedStyle(el).backgroundColor))
        const serious = (await runAxe(page)).filter((v) => FAILING.has(v.impact))
        if (serious.length) failures.push(describeViolations(`${route} ${night ? 'night' : 'day'}`, serious))
        if (night) await shoot(page, `night-${name}`)
      }
      if (backgrounds[0] === backgrounds[1]) failures.push(`  ${route}: the page keeps its background ${backgrounds[0]} at night`)
      walked.push(route)
      await page.close()
    }
  })
  console.log(`walked ${walked.length} pages: ${walked.join(' ')}`)
  assert.ok(walked.includes('/pages/home/index'), 'the walk reached the home page')
  assert.equal(failures.length, 0, `serious or critical accessibility violations:\n${failures.join('\n')}`)
})

// The chapter whose first window holds every question type (its first
// question, a single choice, carries the seeded discussion; the second is a
// multiple choice), and a paper for the exam.
function seededPractice() {
  const sql = (statement) => serviceSql(stack, statement)
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' ORDER BY ch.id LIMIT 1",
  ).split('|')
  const [first, answer] = sql(`SELECT id, answer FROM questions WHERE chapter_id = ${chapter} ORDER BY position LIMIT 1`).split('|')
  const second = sql(`SELECT answer FROM questions WHERE chapter_id = ${chapter} ORDER BY position LIMIT 1 OFFSET 1`)
  // a paper that opens on a single choice, answered with one tap
  const [paper, year] = sql(
    "SELECT p.id, p.year FROM papers p JOIN questions q ON q.paper_id = p.id AND q.position = 1 AND q.style_type = 'ATEST' ORDER BY p.id LIMIT 1",
  ).split('|')
  const query = `?${new URLSearchParams({ method: 'chapter_questions', exam_mode: 1, course_id: course, chapter_menu_id: chapter })}`
  return { first, answer, second, paper, year, query }
}

test('the states a learner reaches pass axe by day and by night', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const seeded = seededPractice()
  const note = await apiPost(stack.serviceOrigin, 'user_notes/create_note_v2', {
    dno: session.dno,
    sid: session.sid,
    chapter_question_id: seeded.first,
    describe: '先看题干的限定词',
    refer_type: 0,
  })
  assert.equal(Number(note.error_code), 0, JSON.stringify(note))
  const failures = []
  const audited = []
  // One state, once in each palette, starting from the one it is in.
  const audit = async (page, name) => {
    await page.locator('.k-toast').waitFor({ state: 'detached', timeout: 5000 }).catch(() => {})
    const first = await page.evaluate(() => globalThis.kavio.isNightMode())
    for (const night of [first, !first]) {
      await page.evaluate((on) => globalThis.kavio.setNightMode(on), night)
      await page.waitForTimeout(200)
      const serious = (await runAxe(page)).filter((v) => FAILING.has(v.impact))
      if (serious.length) failures.push(describeViolations(`${name} ${night ? 'night' : 'day'}`, serious))
      await shoot(page, `state-${name}-${night ? 'night' : 'day'}`)
    }
    audited.push(name)
  }
  const visible = (page) => page.locator('.k-page:visible')
  // a fresh start of the client at an address (going there in the running
  // client could be taken for a step back, as the result pages do)
  const reopen = async (page, hash) => {
    await page.goto('about:blank')
    await page.goto(`${stack.webOrigin}/index.html${hash}`)
  }
  const slide = (page) => visible(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
  const footer = (page, text) => visible(page).locator('.tq-footer button, .qs-footer__button', { hasText: text })
  const wrongLetter = ['A', 'B', 'C', 'D'].find((l) => !seeded.answer.includes(l))

  const walk = withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: `#/pages/training_question/index${seeded.query}`, storage: session.storage })
    // the first question answered wrongly: coloured options, the analysis, the discussion
    await slide(page).locator(`.q-option[data-option="${wrongLetter}"]`).click()
    await slide(page).locator('.q-analysis').waitFor()
    // the discussion loads as it comes into view
    await slide(page).evaluate((el) => el.scrollTo({ top: el.scrollHeight }))
    await slide(page).locator('.k-disc__item').first().waitFor()
    await audit(page, 'practice-answered')
    // the study panels over it: settings, the note list with the note
    await visible(page).locator('.tq-tool', { hasText: '设置' }).click()
    await page.locator('.settings-popup').waitFor()
    await audit(page, 'practice-settings')
    await page.keyboard.press('Escape')
    await page.locator('.settings-popup').waitFor({ state: 'detached' })
    await footer(page, '笔记').click()
    await page.locator('.k-notes__item').first().waitFor()
    await audit(page, 'practice-notes')
    await page.keyboard.press('Escape')
    await page.locator('.k-notes__item').first().waitFor({ state: 'detached' })
    // the second answered rightly (auto-next moves on), then the card: right, wrong and open positions
    await footer(page, '下一题').click()
    await visible(page).locator('.tq-progress__counter', { hasText: /^2\/ / }).waitFor()
    for (const letter of seeded.second) await slide(page).locator(`.q-option[data-option="${letter}"]`).click()
    await slide(page).locator('.q-confirm').click()
    await visible(page).locator('.tq-progress__counter', { hasText: /^3\/ / }).waitFor()
    await footer(page, '答题卡').click()
    await page.locator('.card-popup .card-popup__circle.none').first().waitFor()
    await audit(page, 'practice-card')

    // the chapter's result: score, counts and the grid by result
    await page.evaluate((hash) => {
      location.hash = hash
    }, `#/pages/question_result/index${seeded.query}`)
    await visible(page).locator('.result-page__circle.wrong').first().waitFor()
    await audit(page, 'result')

    // an exam: one answer, the card, the hand-in and the result
    await page.evaluate((hash) => {
      location.hash = hash
    }, `#/pages/simulated_exam_detail/index?examination_paper_id=${seeded.paper}&year=${seeded.year}`)
    await visible(page).locator('.exam-detail__main', { hasText: '开始考试' }).click()
    await visible(page).locator('.qs-progress__counter', { hasText: /^1\/ / }).waitFor()
    await slide(page).locator('.q-option').first().click()
    await footer(page, '答题卡').click()
    await page.locator('.exam-card .exam-card__circle.answered').first().waitFor()
    await audit(page, 'exam-card')
    await page.locator('.exam-card__hand-in').click()
    const handIn = page.locator('.k-modal .k-modal__button', { hasText: '交卷' })
    if (await handIn.isVisible({ timeout: 2000 }).catch(() => false)) await handIn.click()
    await visible(page).locator('[data-score]').waitFor()
    // the four figures sit below the fold, where axe cannot see their colours
    await visible(page).locator('.exam-result__figures').scrollIntoViewIfNeeded()
    await audit(page, 'exam-result')

    // the notes browser with the note
    await reopen(page, '#/pages/notes_list/index?title=%E6%88%91%E7%9A%84%E7%AC%94%E8%AE%B0')
    await visible(page).locator('.note-card').first().waitFor()
    await audit(page, 'notes-browser')

    // the framework's own dialog, over the settings page: "退出登录"'s question
    await reopen(page, '#/pages/mine/settings/index')
    await visible(page).locator('.settings__logout').click()
    await page.locator('.k-modal').waitFor()
    await audit(page, 'signout-dialog')
    await page.locator('.k-modal .k-modal__button', { hasText: '取消' }).click()
    await page.locator('.k-modal').waitFor({ state: 'detached' })

    // a first start by night: the stored setting holds before anything is
    // drawn, and the agreement dialog opens over the sign-in page
    await page.evaluate(() => {
      localStorage.clear()
      localStorage.setItem('training_question_light_model', 'true')
    })
    await reopen(page, LOGIN_HASH)
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'night')
    await page.locator('.login__dialog').waitFor()
    await audit(page, 'agreement')
  })
  // what was found is told also when a state could not be reached
  await walk.finally(() => failures.length && console.log(failures.join('\n')))
  console.log(`audited ${audited.length} states: ${audited.join(' ')}`)
  assert.equal(failures.length, 0, `serious or critical accessibility violations:\n${failures.join('\n')}`)
})
