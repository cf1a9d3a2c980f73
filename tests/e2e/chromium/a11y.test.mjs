// The accessibility walk: every page of the build, by day and by night, run
// through axe-core in Chromium against the stand-in service. Serious and
// critical violations fail the walk (colour contrast among them, so both
// palettes must read). With KAVIO_SHOTS=<folder> it also leaves one night
// screenshot per page at 964 and 492 px wide.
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
import { builtRoutes, pageQueries } from '../lib/walk.mjs'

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
