#!/usr/bin/env node
// The study journal against bare IndexedDB, side by side in one Chromium run
// (Debian's chromium through playwright-core): 100,000 answers over 5,000
// questions are seeded into the journal's own database and into a bare one
// with the same rows; then, in alternating rounds, writing one answer the
// journal's way (the answer waiting in the outbox, and its question's row
// with the new schedule, in one transaction) against a bare put of the same
// answer row, today's due list against one bare cursor pass over the
// question rows that hold the schedules, and the statistics page's figures
// (the first look ever, which reads every answer, and a later one, which
// folds the answers written since into the kept tally) against one bare
// getAll of every answer row. Prints the ratios of the medians (goal: each
// at most 1.5 ×), then the time the statistics page takes to its first
// draw (figures and both charts) in a page just opened (goal: 0.5 s).
//
// Usage: node bench/journal/run.mjs [rounds] [answers]   (no service or relay needed)
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'
import { launchChromium } from '../../tests/e2e/lib/web-client.mjs'
import { repoRoot } from '../../tests/e2e/lib/paths.mjs'

const ROUNDS = Number(process.argv[2] || 5)
const ANSWERS = Number(process.argv[3] || 100000)
const WRITES = 40
const GOAL = 1.5
const DRAW_GOAL_MS = 500

// The repository's files as they are (the page imports web/src and
// web/node_modules directly): nothing is built for the bench.
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
}
const root = normalize(repoRoot)
const server = createServer(async (req, res) => {
  const file = normalize(join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname)))
  try {
    if (!file.startsWith(root) || !TYPES[extname(file)]) throw new Error('not served')
    const body = await readFile(file)
    // an isolated page gets the browser's fine clock (5 µs, not 100 µs)
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)],
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    })
    res.end(body)
  } catch {
    res.writeHead(404)
    res.end()
  }
})
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
const web = {
  origin: `http://127.0.0.1:${server.address().port}`,
  close: () => new Promise((resolve) => server.close(resolve)),
}
const browser = await launchChromium()
try {
  const page = await browser.context.newPage()
  page.on('pageerror', (error) => console.error('page error:', error.message))
  await page.goto(`${web.origin}/bench/journal/page.html`)
  await page.waitForFunction(() => window.journalBenchReady === true)
  if (!(await page.evaluate(() => window.crossOriginIsolated))) throw new Error('the bench page is not isolated: its clock is too coarse for one write')
  const seeded = Date.now()
  const once = await page.evaluate((answers) => window.journalBench.seed(answers, 5000), ANSWERS)
  console.log(`seeded ${ANSWERS.toLocaleString('en-US')} answers over 5,000 questions in ${((Date.now() - seeded) / 1000).toFixed(1)} s`)
  console.log(
    `once per page: home's count reads the 5,000 schedules into memory in ${once.firstCount.toFixed(1)} ms (a bare getAll of their rows: ${once.bareGetAll.toFixed(1)} ms)`,
  )
  // every sample of each, and their medians: a garbage collection or the
  // database's own housekeeping lands on one write or pass, not on the figure
  const samples = {}
  for (let r = 0; r < ROUNDS; r += 1) {
    const t = await page.evaluate((writes) => window.journalBench.round(writes), WRITES)
    for (const [k, v] of Object.entries(t)) samples[k] = (samples[k] || []).concat(v)
  }
  for (let r = 0; r < ROUNDS; r += 1) {
    const t = await page.evaluate(() => window.journalBench.firstLook())
    for (const [k, v] of Object.entries(t)) samples[k] = (samples[k] || []).concat(v)
  }
  const median = (k) => {
    const sorted = [...samples[k]].sort((a, b) => a - b)
    return sorted[Math.floor(sorted.length / 2)]
  }
  const ms = (v) => `${v.toFixed(3)} ms`
  const rows = [
    ['writing one answer', median('journalWrite'), 'bare put of the row', median('barePut')],
    ["today's due list", median('dueList'), 'bare cursor pass (questions)', median('dueCursor')],
    ['statistics, first look', median('figuresFirst'), 'bare getAll of every answer', median('firstFloor')],
    ['statistics, later look', median('figures'), 'bare getAll of every answer', median('figuresFloor')],
  ]
  let failed = false
  for (const [what, ours, floor, theirs] of rows) {
    const ratio = ours / theirs
    failed ||= ratio > GOAL
    console.log(
      `${what.padEnd(22)} ${ms(ours).padStart(12)}  vs ${floor.padEnd(34)} ${ms(theirs).padStart(12)}  ratio ${ratio.toFixed(2)} × (goal ≤ ${GOAL} ×)`,
    )
  }
  // the page opened afresh each time (nothing held in memory); the tally
  // kept by the last look, or none at all for the first look ever
  const draws = { later: [], first: [] }
  for (let r = 0; r < Math.max(3, ROUNDS); r += 1) {
    for (const kind of ['first', 'later']) {
      if (kind === 'first') await page.evaluate(() => window.journalBench.forgetTally())
      await page.reload()
      await page.waitForFunction(() => window.journalBenchReady === true)
      draws[kind].push((await page.evaluate(() => window.journalBench.firstDraw())).ms)
    }
  }
  for (const [kind, all] of Object.entries(draws)) {
    const ms = [...all].sort((a, b) => a - b)[Math.floor(all.length / 2)]
    failed ||= kind === 'later' && ms > DRAW_GOAL_MS
    const goal = kind === 'later' ? `; goal ≤ ${DRAW_GOAL_MS} ms` : '; every answer read once, no goal'
    console.log(`statistics page's first draw, ${kind} look, page just opened: ${ms.toFixed(0)} ms (median of ${all.length}${goal})`)
  }
  console.log(failed ? 'some figure is above its goal' : 'every figure within its goal')
  process.exitCode = failed ? 1 : 0
} finally {
  await browser.close()
  await web.close()
}
