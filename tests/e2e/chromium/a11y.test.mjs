// The accessibility walk: every page of the build, by day and by night, run
// through axe-core in Chromium against the stand-in service. Serious and
// critical violations fail the walk (colour contrast among them, so both
// palettes must read). With KAVIO_SHOTS=<folder> it also leaves one night
// screenshot per page at 964 and 492 px wide.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readdirSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { startStack, responseKey, RELAY_PORT } from '../lib/stack.mjs'
import { waitForFreePort } from '../lib/ports.mjs'
import { openClient } from '../lib/browser.mjs'
import { webRoot } from '../lib/web-client.mjs'
import { apiPost, guestSession, signedInSession } from '../lib/session.mjs'
import { phoneScans, phoneConfirms } from '../lib/signin.mjs'
import { withBrowser, shoot } from '../lib/scenario.mjs'
import { PAGE_TABLE } from '../../../web/src/core/pageTable.js'

const AXE_SOURCE = createRequire(join(webRoot, 'package.json'))('axe-core').source
const FAILING = new Set(['serious', 'critical'])

let stack
let key
before(async () => {
  await waitForFreePort(RELAY_PORT, { timeout: 300000 })
  stack = await startStack()
  key = responseKey()
})
after(async () => {
  await stack?.stop()
})

const sql = (statement) =>
  execFileSync('sqlite3', [join(stack.serviceDataDir, 'kavio-service.db'), statement], { encoding: 'utf8' }).trim()

// The page table's rows whose page is in web/dist: every page is a chunk
// named after its folder ("/pages/mine/profile/index" → profile-<hash>.js).
function builtRoutes() {
  const chunks = new Set(readdirSync(join(webRoot, 'dist', 'assets')).map((file) => file.replace(/-[\w-]{8}\.js$/, '')))
  return PAGE_TABLE.map((row) => row.route).filter((route) => chunks.has(route.split('/').at(-2)))
}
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

// The address each page is opened at: the query its content needs, taken
// from the service's seed where it names records.
function addresses() {
  const course = sql('SELECT id FROM courses WHERE examination_id = 1 ORDER BY sort, id LIMIT 1')
  const paperCourse = sql(
    'SELECT c.id FROM courses c JOIN papers p ON p.course_id = c.id WHERE c.examination_id = 1 ORDER BY c.sort, c.id LIMIT 1',
  )
  const q = (params) => `?${new URLSearchParams(params)}`
  return {
    '/pages/course_list/index': q({ title: '我的课程' }),
    '/pages/chapter_menu_list/index': q({ course_id: course, title_name: '章节练习' }),
    '/pages/course_paper_list/index': q({ examination_id: 1, title: '历年真题' }),
    '/pages/chapter_menu_paper_list/index': q({ course_id: paperCourse, title_name: '历年真题' }),
    '/pages/user_question_chapter_list/index': q({ title: '错题本', title_name: '错题本' }),
    '/pages/webview/index': q({ url: `${stack.serviceOrigin}/m/products/detail?product_id=5` }),
  }
}

async function runAxe(page) {
  if (!(await page.evaluate(() => Boolean(globalThis.axe)))) await page.addScriptTag({ content: AXE_SOURCE })
  return page.evaluate(async () => {
    const result = await globalThis.axe.run(document, { resultTypes: ['violations'] })
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary.split('\n').slice(0, 3).join(' / ') })),
    }))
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
  const queries = { ...addresses(), '/pages/multiple_account/index': `?login_key=${await accountChoiceKey()}` }
  const routes = builtRoutes()
  const failures = []
  const walked = []
  await withBrowser(async (context) => {
    for (const route of routes) {
      const hash = `#${route}${queries[route] ?? ''}`
      const page = await openClient(context, stack, key, { hash, storage: session.storage })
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
