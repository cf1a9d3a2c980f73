// The signed-in home page in the real kavio window, with the stand-in
// service behind the slow wire, two windows that differ only in their relay
// (AFTER: this tree; BEFORE: the relay from before kept connections and
// pooled pictures), taking turns round by round.
//
// Each start: a fresh web view profile (no picture in any cache), the
// window opens unsigned (its first page's calls cross the wire as well),
// the learner's session goes into its storage and the page reloads at the
// home address. From the start of that navigation the page's probe waits
// until the home page has drawn every visible picture (each `img` complete
// with a natural width, decoded, and one frame painted after that); the
// home page uses no CSS background pictures. Per start it notes, on the
// page's own clock (0 = navigation start):
//   index answered       responseEnd of home_uni/index, the call whose
//                        answer names the pictures
//   home drawn           the frame after the first one that held the home
//                        page's content (its text and boxes, pictures or
//                        not)
//   pictures, first→last from the earliest relayed picture's startTime to
//                        the last one's responseEnd
//   last picture in      the latest responseEnd among the relayed pictures
//   all drawn            when the probe saw every visible picture drawn
//   longest frame gap    the longest wait between two of the page's frames
//                        meanwhile (a picture is drawn in a frame only)
// and prints the medians side by side with the ratio AFTER/BEFORE. A start
// that fails is told and left out of the medians, and the run then ends
// with status 1.
//
//   KAVIO_HOME_BENCH='{"after","before","service","rounds","delay"}' node home.mjs
// (home.sh builds the programs and runs this under Xvfb in a network
// namespace of its own; the configuration travels in the environment so
// that no command line names the window's executable, which is how a
// closed window is waited for.)
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { freePort, waitForFreePort } from '../../tests/e2e/lib/ports.mjs'
import { signedInSession } from '../../tests/e2e/lib/session.mjs'
import { RELAY_PORT, startProcess, waitForPort } from '../../tests/e2e/lib/stack.mjs'
import { newSession, reopenAs, removeProfile, startDriver, waitFor, closeWindow } from '../../tests/e2e/lib/webdriver.mjs'
import { windowEnv } from '../../tests/e2e/lib/window-stack.mjs'

const cfg = JSON.parse(process.env.KAVIO_HOME_BENCH ?? 'null')
if (!cfg?.after || !cfg?.before || !cfg?.service) {
  console.error('KAVIO_HOME_BENCH must name {"after","before","service","rounds","delay"} (see home.sh)')
  process.exit(2)
}
const HERE = new URL('.', import.meta.url).pathname

// In the page, right after the reload: watches every frame until the home
// page shows its pictures and all of them are drawn. A picture that failed
// (the client then shows a placeholder box) ends the watch with its reason.
const INSTALL_PROBE = `
  if (window.__homeBenchLeft) return null
  const probe = { installedAt: performance.now(), drawnAt: null, failed: null, pictures: [], frames: [] }
  window.__homeProbe = probe
  const shown = (el) => el.getClientRects().length > 0
  const homePage = () => [...document.querySelectorAll('.k-page')].find((p) => shown(p) && p.querySelector('.home'))
  const watch = (now) => {
    if (now !== undefined) probe.frames.push(performance.now())
    const page = homePage()
    if (page && page.querySelector('.home-offers')) {
      if (probe.homeAt === undefined) {
        probe.homeAt = null
        requestAnimationFrame(() => (probe.homeAt = performance.now()))
      }
      const broken = page.querySelectorAll('.home-offers .k-image--placeholder').length
      if (broken) {
        probe.failed = broken + ' picture(s) of the home page did not load'
        return
      }
      const pictures = [...document.images].filter(shown)
      if (pictures.length && pictures.every((img) => img.complete && img.naturalWidth > 0)) {
        Promise.all(pictures.map((img) => img.decode().catch(() => {}))).then(() =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              probe.frames.push(performance.now())
              probe.pictures = pictures.map((img) => img.currentSrc || img.src)
              probe.drawnAt = performance.now()
            }),
          ),
        )
        return
      }
    }
    requestAnimationFrame(watch)
  }
  watch()
  return probe.installedAt`

// The page's clock on the calls and the pictures the probe saw drawn; null
// while it waits.
const READ_TIMES = `
  const probe = window.__homeProbe
  if (!probe || (probe.drawnAt === null && probe.failed === null)) return null
  if (probe.failed) return { failed: probe.failed }
  const entries = performance.getEntriesByType('resource')
  const last = (name) => entries.filter((e) => e.name === name).at(-1)
  const index = entries.filter((e) => e.name.includes('/api/home_uni/index')).at(-1)
  return {
    installedAt: probe.installedAt,
    drawnAt: probe.drawnAt,
    gap: Math.max(0, ...probe.frames.map((t, i) => t - (i ? probe.frames[i - 1] : probe.installedAt))),
    indexEnd: index ? index.responseEnd : null,
    homeAt: probe.homeAt,
    pictures: probe.pictures.map((src) => {
      const entry = last(src)
      return { src, start: entry ? entry.startTime : null, end: entry ? entry.responseEnd : null }
    }),
  }`

const RELAYED = 'http://127.0.0.1:27777/'

// One start of one window: the times of its home page.
async function homeOnce(binary, storage, wireOrigin) {
  await waitForFreePort(RELAY_PORT)
  const profile = mkdtempSync(join(tmpdir(), 'kavio-home-bench-'))
  const driver = await startDriver({ env: windowEnv(profile, wireOrigin) })
  let session = null
  try {
    session = await newSession(driver, binary)
    await session.setTimeouts({ script: 30000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0", { timeout: 60000 })
    // The page being left is marked, so that the probe goes into the new one.
    await session.execute('window.__homeBenchLeft = true')
    await reopenAs(session, storage, '#/pages/home/index')
    let installedAt = null
    for (let end = Date.now() + 30000; installedAt === null && Date.now() < end;) {
      installedAt = await session.execute(INSTALL_PROBE)
      if (installedAt === null) await sleep(5)
    }
    if (installedAt === null) throw new Error('the window did not reload')
    const seen = await waitFor(session, READ_TIMES, { timeout: 60000, interval: 50 })
    if (seen.failed) throw new Error(seen.failed)
    const relayed = seen.pictures.filter((p) => p.src.startsWith(RELAYED))
    const untimed = relayed.filter((p) => !(p.end > 0))
    if (relayed.length === 0) throw new Error('the home page showed no picture through the relay')
    if (untimed.length) throw new Error(`no resource timing for ${untimed.map((p) => p.src).join(', ')}`)
    return {
      installedAt,
      index: seen.indexEnd,
      first: Math.min(...relayed.map((p) => p.start)),
      last: Math.max(...relayed.map((p) => p.end)),
      home: seen.homeAt,
      drawn: seen.drawnAt,
      gap: seen.gap,
      relayed: relayed.length,
      own: seen.pictures.length - relayed.length,
    }
  } finally {
    if (session) await closeWindow(session, binary)
    await driver.stop()
    await removeProfile(profile)
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const ms = (x) => `${Math.round(x)} ms`
// Each start's figures: from the start of the navigation, except the
// pictures' own span and the frame gap.
const COLUMNS = [
  ['index', 'index answered'],
  ['home', 'home drawn'],
  ['span', 'pictures, first→last'],
  ['last', 'last picture in'],
  ['drawn', 'all drawn'],
  ['gap', 'longest frame gap'],
]
const row = (label, cells) => console.log(`  ${label.padEnd(13)}${cells.map((c) => c.padStart(21)).join('')}`)
function printMedians(times, counts, late) {
  const m = (which, key) => median(times[which].map((t) => t[key]))
  console.log(`\n  medians`)
  for (const which of ['before', 'after'])
    row(
      which,
      COLUMNS.map(([key]) => ms(m(which, key))),
    )
  row(
    'after/before',
    COLUMNS.map(([key]) => `${(m('after', key) / m('before', key)).toFixed(2)} ×`),
  )
  console.log(`  visible pictures: ${[...counts].join('; or ')}`)
  if (late) console.log(`  the probe went in after the first picture was asked for in ${late} start(s)`)
}

const data = mkdtempSync(join(tmpdir(), 'kavio-home-bench-service-'))
const servicePort = await freePort()
const wirePort = await freePort()
const service = startProcess('kavio-service', cfg.service, ['--port', String(servicePort), '--data', join(data, 'service')])
let wire = null
try {
  await waitForPort(servicePort, service.child, 'kavio-service', service.output)
  wire = startProcess('wire', process.execPath, [join(HERE, 'wire.mjs'), String(cfg.delay), `${wirePort}:${servicePort}`])
  await waitForPort(wirePort, wire.child, 'the wire', wire.output)
  const wireOrigin = `http://127.0.0.1:${wirePort}`
  const learner = await signedInSession(`http://127.0.0.1:${servicePort}`)
  console.log(`kavio-service behind a ${cfg.delay} ms wire (each way); ${cfg.rounds} rounds, each a fresh window and profile per relay`)
  row(
    'round',
    COLUMNS.map(([, label]) => label),
  )

  const windows = { before: cfg.before, after: cfg.after }
  const times = { before: [], after: [] }
  const counts = new Set()
  const failed = []
  let late = 0
  for (let round = 1; round <= cfg.rounds; round++) {
    const order = round % 2 ? ['before', 'after'] : ['after', 'before']
    for (const which of order) {
      let t
      try {
        t = await homeOnce(windows[which], learner.storage, wireOrigin)
      } catch (error) {
        failed.push(`${round} ${which}`)
        console.log(`  ${round} ${which}: failed: ${error.message.split('\n')[0]}`)
        continue
      }
      t.span = t.last - t.first
      times[which].push(t)
      counts.add(`${t.relayed} through the relay, ${t.own} of the window's own`)
      if (t.installedAt > t.first) late++
      row(
        `${round} ${which}`,
        COLUMNS.map(([key]) => ms(t[key])),
      )
    }
  }

  if (failed.length) {
    console.log(`  failed and left out: ${failed.join(', ')}`)
    process.exitCode = 1
  }
  const none = ['before', 'after'].filter((which) => !times[which].length)
  if (none.length) console.log(`  every ${none.join(' and every ')} start failed: no figures`)
  else printMedians(times, counts, late)
} finally {
  await wire?.stop()
  await service.stop()
  rmSync(data, { recursive: true, force: true })
}
