#!/usr/bin/env node
// The practice page with a long window against a short one, side by side in
// one Chromium run: the stand-in's 1000-question chapter is opened and
// measured with 20 questions loaded, then walked on with "下一题" until all
// 1000 are appended and measured again. Figures: the time from a tap on
// "下一题" (and from the release of a mouse swipe) to the next frame showing
// the new question, median of several moves inside the loaded window; and
// the page's JS heap after a garbage collection. Prints the ratios (goal:
// time ≤ 1.2×, heap ≤ 1.5×).
//
// Usage (the relay port is shared with the browser suites):
//   flock /tmp/kavio-e2e.lock node bench/practice/run.mjs
// Needs web/dist (cd web && npx vite build) and build/ (kavio-relay, kavio-service).
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { startStack, RELAY_PORT } from '../../tests/e2e/lib/stack.mjs'
import { waitForFreePort } from '../../tests/e2e/lib/ports.mjs'
import { launchBrowser, openClient } from '../../tests/e2e/lib/browser.mjs'
import { signedInSession } from '../../tests/e2e/lib/session.mjs'

const MOVES = Number(process.env.KAVIO_BENCH_MOVES || 15)
const TIME_GOAL = 1.2
const HEAP_GOAL = 1.5

function longChapter(stack) {
  const db = join(stack.serviceDataDir, 'kavio-service.db')
  const out = execFileSync('sqlite3', ['-separator', '\t', db,
    'SELECT q.chapter_id, ch.course_id, COUNT(*) AS n FROM questions q JOIN chapters ch ON ch.id = q.chapter_id ' +
    'GROUP BY q.chapter_id ORDER BY n DESC LIMIT 1'], { encoding: 'utf8' }).trim()
  const [chapter, course, count] = out.split('\t').map(Number)
  if (!(count >= 1000)) throw new Error(`the stand-in has no 1000-question chapter (largest: ${count})`)
  return { chapter, course, count }
}

// In the page: the number shown for the current question, and a wait for it
// to change followed by one frame (the frame that shows it).
function installProbe() {
  const counter = () => document.querySelector('.training-question-page .tq-progress__counter b')?.textContent ?? ''
  const untilChanged = (before, timeout = 10000) =>
    new Promise((resolve, reject) => {
      const end = performance.now() + timeout
      const check = () => {
        if (counter() !== before) requestAnimationFrame(() => resolve(performance.now()))
        else if (performance.now() > end) reject(new Error(`still at ${before}`))
        else requestAnimationFrame(check)
      }
      check()
    })
  const button = (text) => [...document.querySelectorAll('.training-question-page .tq-footer button')].find((b) => b.textContent.includes(text))
  window.__bench = {
    counter,
    untilChanged,
    // one tap on "下一题": ms to the frame with the next question
    async timeNext() {
      const before = counter()
      const start = performance.now()
      button('下一题').click()
      return (await untilChanged(before)) - start
    },
    async tap(text) {
      const before = counter()
      button(text).click()
      await untilChanged(before, 30000)
    },
    // "下一题" until the shown number is `target` (windows load on the way);
    // no frame is awaited between moves, only the redraw of the number
    async walkTo(target) {
      while (Number(counter()) < target) {
        const before = counter()
        button('下一题').click()
        const end = performance.now() + 30000
        while (counter() === before) {
          if (performance.now() > end) throw new Error(`stuck at ${before}`)
          await new Promise((resolve) => setTimeout(resolve, 2))
        }
      }
    },
    armRelease() {
      const before = counter()
      window.__benchRelease = new Promise((resolve, reject) => {
        // a swipe whose release never arrives fails the run instead of hanging it
        const unreleased = setTimeout(() => reject(new Error('the swipe was never released')), 15000)
        window.addEventListener('pointerup', () => {
          clearTimeout(unreleased)
          const start = performance.now()
          untilChanged(before).then((t) => resolve(t - start), reject)
        }, { capture: true, once: true })
      })
    },
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

async function measure(page, cdp) {
  const next = []
  const swipe = []
  const box = await page.locator('.training-question-page .tq-pager').boundingBox()
  const y = box.y + box.height / 2
  for (let i = 0; i < MOVES; i += 1) {
    // back two, then time the two moves forward: a tap and a swipe
    await page.evaluate(() => window.__bench.tap('上一题'))
    await page.evaluate(() => window.__bench.tap('上一题'))
    next.push(await page.evaluate(() => window.__bench.timeNext()))
    await page.evaluate(() => window.__bench.armRelease())
    await page.mouse.move(box.x + box.width * 0.75, y)
    await page.mouse.down()
    for (let step = 1; step <= 6; step += 1) await page.mouse.move(box.x + box.width * (0.75 - step * 0.08), y)
    await page.mouse.up()
    swipe.push(await page.evaluate(() => window.__benchRelease))
    await page.waitForTimeout(350) // the settling animation
  }
  // Objects the client wrote to the console are kept only because this
  // harness listens to the console; a window without an inspector keeps none.
  await cdp.send('Runtime.discardConsoleEntries')
  await cdp.send('HeapProfiler.collectGarbage')
  await cdp.send('HeapProfiler.collectGarbage')
  const { usedSize } = await cdp.send('Runtime.getHeapUsage')
  return { next: median(next), swipe: median(swipe), heap: usedSize }
}

const stackReady = waitForFreePort(RELAY_PORT, { timeout: 300000 }).then(() => startStack())
const stack = await stackReady
const browser = await launchBrowser()
try {
  const { chapter, course, count } = longChapter(stack)
  const session = await signedInSession(stack.serviceOrigin)
  const hash = `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}&answer_position=1`
  const page = await openClient(browser.context, stack, {
    hash,
    // no ten-question summaries: the walk stays on the page
    storage: { ...session.storage, training_question_node_explain: 'false' },
  })
  page.on('crash', () => console.error('the page crashed'))
  await page.locator('.training-question-page .tq-progress__counter').waitFor({ timeout: 20000 })
  await page.evaluate(installProbe)
  const cdp = await page.context().newCDPSession(page)
  const loaded = () => page.evaluate(() => document.querySelectorAll('.training-question-page .k-pager__slide').length)

  await page.evaluate(() => window.__bench.walkTo(15))
  const short = { loaded: await loaded(), ...(await measure(page, cdp)) }
  const started = Date.now()
  await page.evaluate((n) => window.__bench.walkTo(n), count - 5)
  const long = { loaded: await loaded(), ...(await measure(page, cdp)) }
  const walkSeconds = ((Date.now() - started) / 1000).toFixed(1)

  const ms = (v) => `${v.toFixed(2)} ms`
  const mb = (v) => `${(v / 1048576).toFixed(2)} MB`
  const ratio = (a, b) => (a / b).toFixed(2)
  console.log(`practice page, ${MOVES} moves each, median; walk to ${long.loaded} loaded took ${walkSeconds} s`)
  console.log(`                 ${String(short.loaded).padStart(5)} loaded   ${String(long.loaded).padStart(5)} loaded   ratio   goal`)
  const row = (name, a, b, show, goal) => {
    const r = ratio(b, a)
    console.log(`${name.padEnd(16)} ${show(a).padStart(12)}   ${show(b).padStart(12)}   ${r.padStart(5)}   ≤ ${goal}${Number(r) <= goal ? '' : '  (over)'}`)
  }
  row('"下一题"', short.next, long.next, ms, TIME_GOAL)
  row('swipe', short.swipe, long.swipe, ms, TIME_GOAL)
  row('JS heap', short.heap, long.heap, mb, HEAP_GOAL)
} finally {
  // a browser that died mid-run must not hide the error that says why
  await browser.close().catch((error) => console.error(`closing the browser: ${error.message}`))
  await stack.stop()
}
