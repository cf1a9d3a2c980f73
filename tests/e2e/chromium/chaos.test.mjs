// The client against a service that spoils about half of its answers
// (kavio-service --chaos: types swapped, fields dropped, lists as objects,
// numbers as texts, empty bodies, HTML instead of JSON, cut cipher text).
// Every built page is opened in one tab; none may throw an uncaught error,
// and after each the window's back and the tab bar still work.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { useStack } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { signedInSession } from '../lib/session.mjs'
import { withBrowser } from '../lib/scenario.mjs'
import { builtRoutes, pageQueries, serviceSql } from '../lib/walk.mjs'

const SEED = 20261215
const HOME = '/pages/home/index'
const MINE = '/pages/mine/index'

let session
const stack = useStack({}, async () => {
  // The learner signs in while the service still answers soundly; the
  // walk then runs against the same data with spoiled answers.
  session = await signedInSession(stack.serviceOrigin)
  await stack.restartService({ chaos: SEED })
})

// The practice page and its result pages on a seeded chapter.
function practiceQueries() {
  const [chapter, course] = serviceSql(
    stack,
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const query = `?${new URLSearchParams({ method: 'chapter_questions', exam_mode: 1, course_id: course, chapter_menu_id: chapter })}`
  return {
    '/pages/training_question/index': query,
    '/pages/question_result/index': query,
    '/pages/node_result/index': query,
  }
}

const visibleRoute = (page) => page.locator('.k-page:visible').first().getAttribute('data-route', { timeout: 5000 }).catch(() => null)

async function waitForRoute(page, route, timeout = 15000) {
  await page.locator(`.k-page[data-route="${route}"]:visible`).waitFor({ timeout })
}

// What a learner does with a dialog in the way: answers it.
async function clearDialogs(page) {
  for (let i = 0; i < 4; i += 1) {
    const button = page.locator('.k-modal .k-modal__button').last()
    if (!(await button.isVisible().catch(() => false))) break
    await button.click({ timeout: 2000 }).catch(() => {})
    await page.waitForTimeout(150)
  }
  await page.locator('.k-toast').waitFor({ state: 'detached', timeout: 4000 }).catch(() => {})
}

test('every built page survives spoiled answers: no uncaught error, back and the tab bar still work', async () => {
  const queries = { ...pageQueries(stack), ...practiceQueries() }
  const routes = builtRoutes().filter((route) => route !== '/pages/start/index')
  const errors = []
  const stuck = []
  const walked = []
  await withBrowser(async (context) => {
    const page = await openClient(context, stack, { hash: `#${HOME}`, storage: session.storage })
    let where = 'start-up'
    page.on('pageerror', (error) => errors.push(`  ${where}: ${String(error.stack || error.message).split('\n').slice(0, 4).join(' | ')}`))
    await waitForRoute(page, HOME)
    // A fresh start of the client at home, for going on after a page that
    // did not let the learner leave.
    const reopenHome = async () => {
      await page.goto(`${stack.webOrigin}/index.html#${HOME}`)
      await page.reload()
      await waitForRoute(page, HOME).catch(() => {})
    }
    for (const route of routes) {
      where = route
      await page.evaluate((hash) => {
        location.hash = hash
      }, `#${route}${queries[route] ?? ''}`)
      try {
        await waitForRoute(page, route)
      } catch {
        stuck.push(`  ${route}: did not show (showing ${await visibleRoute(page)}, address ${await page.evaluate(() => location.hash)})`)
      }
      await page.waitForTimeout(1200)
      await clearDialogs(page)

      // The window's back leaves the page for the one before it (home
      // itself has none: it was shown already).
      where = `${route} (back)`
      if (route !== HOME) await page.goBack()
      try {
        await waitForRoute(page, HOME)
      } catch {
        stuck.push(`  ${route}: back did not return home (showing ${await visibleRoute(page)})`)
        await reopenHome()
      }
      await clearDialogs(page)

      // The tab bar switches to the learner's own tab and back.
      where = `${route} (tab bar)`
      try {
        await page.locator('.k-tabbar__item').last().click({ timeout: 5000 })
        await waitForRoute(page, MINE, 5000)
        await clearDialogs(page)
        await page.locator('.k-tabbar__item').first().click({ timeout: 5000 })
        await waitForRoute(page, HOME, 5000)
      } catch (error) {
        stuck.push(`  ${route}: the tab bar did not switch (${error.message.split('\n')[0]})`)
        await reopenHome()
      }
      await clearDialogs(page)
      walked.push(route)
    }
  })
  console.log(`walked ${walked.length} pages under chaos seed ${SEED}: ${walked.join(' ')}`)
  for (const route of [HOME, MINE, '/pages/category/index', '/pages/chapter_menu_list/index', '/pages/training_question/index'])
    assert.ok(walked.includes(route), `the walk reached ${route}`)
  const report = `uncaught errors in the client:\n${errors.join('\n')}\npages that did not stay usable:\n${stuck.join('\n')}`
  assert.equal(errors.length + stuck.length, 0, report)
})
