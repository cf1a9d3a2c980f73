// A minimal W3C WebDriver client for WebKitWebDriver, which drives the real
// Kavio window. Plain HTTP calls keep the suite free of a driver library.
import { execFileSync, spawn } from 'node:child_process'
import { rmSync } from 'node:fs'
import { setTimeout as sleep } from 'node:timers/promises'
import { START_BOUND_MS, freePort } from './ports.mjs'

export class WebDriverError extends Error {}

export async function startDriver({ env = {} } = {}) {
  const port = await freePort()
  const child = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let output = ''
  child.stdout.on('data', (d) => (output += d))
  child.stderr.on('data', (d) => (output += d))
  const base = `http://127.0.0.1:${port}`
  // Ready once it answers its status; a generous bound, reported with what
  // the driver wrote, for a slow start on a loaded machine.
  const deadline = Date.now() + START_BOUND_MS
  for (let ready = false; !ready; ) {
    if (child.exitCode !== null) throw new WebDriverError(`WebKitWebDriver exited early:\n${output}`)
    try {
      ready = (await fetch(`${base}/status`)).ok
    } catch {
      // not listening yet
    }
    if (ready) break
    if (Date.now() > deadline) throw new WebDriverError(`WebKitWebDriver did not answer within ${START_BOUND_MS / 1000} s:\n${output}`)
    await sleep(100)
  }
  return {
    base,
    output: () => output,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM')
        await new Promise((resolve) => child.once('exit', resolve))
      }
    },
  }
}

async function call(base, method, path, body) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const json = await res.json()
  if (!res.ok) throw new WebDriverError(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`)
  return json.value
}

export async function newSession(driver, binary, args = []) {
  const value = await call(driver.base, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
  })
  const id = value.sessionId
  const path = `/session/${id}`
  return {
    id,
    execute: (script, args = []) => call(driver.base, 'POST', `${path}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) => call(driver.base, 'POST', `${path}/execute/async`, { script, args }),
    url: () => call(driver.base, 'GET', `${path}/url`),
    navigate: (url) => call(driver.base, 'POST', `${path}/url`, { url }),
    title: () => call(driver.base, 'GET', `${path}/title`),
    setTimeouts: (t) => call(driver.base, 'POST', `${path}/timeouts`, t),
    close: () => call(driver.base, 'DELETE', path),
    find: (css) => call(driver.base, 'POST', `${path}/element`, { using: 'css selector', value: css }),
    click: (element) =>
      call(driver.base, 'POST', `${path}/element/${Object.values(element)[0]}/click`, {}),
  }
}

// Polls a condition inside the page until it holds or the time runs out.
export async function waitFor(session, script, { timeout = 15000, interval = 100 } = {}) {
  const end = Date.now() + timeout
  let last
  while (Date.now() < end) {
    last = await session.execute(script)
    if (last) return last
    await sleep(interval)
  }
  // What the window showed when the wait gave up, so a failure far away (CI)
  // can be read without a rerun.
  const shown = await session.execute(PAGE_STATE).catch((e) => `unreadable: ${e.message}`)
  throw new Error(`timed out waiting for: ${script} (last value ${JSON.stringify(last)}; window: ${JSON.stringify(shown)})`)
}

const PAGE_STATE = `
  const visible = [...document.querySelectorAll('.k-page')].filter((p) => !/display: none/.test(p.getAttribute('style') || ''))
  const top = visible.at(-1)
  return {
    href: location.href,
    pages: document.querySelectorAll('.k-page').length,
    top: top ? top.className : null,
    text: (top ? top.innerText : document.body.innerText).replace(/\\s+/g, ' ').slice(0, 300),
    toasts: [...document.querySelectorAll('.k-toast__title')].map((t) => t.textContent),
    popups: document.querySelectorAll('.k-popup').length,
  }`

// Opens the Kavio window through the driver and waits until the client has
// mounted itself.
export async function openWindow(driver, binary) {
  const session = await newSession(driver, binary)
  await session.setTimeouts({ script: 20000 })
  await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0")
  return session
}

// A driver click lands where the element was when the driver measured it; a
// page still sliding in (slow under load) would take it elsewhere. Clicks once
// nothing animates and the element has kept its place for a moment.
export async function clickSteady(session, css) {
  await waitFor(
    session,
    `const el = document.querySelector(arguments[0])
     if (!el || document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity)) { window.__steady = null; return false }
     const r = el.getBoundingClientRect()
     const at = [r.x, r.y, r.width, r.height].join()
     const same = window.__steady === at
     window.__steady = at
     return same`.replace('arguments[0]', JSON.stringify(css)),
  )
  await session.click(await session.find(css))
}

// Puts a learner's stored session into the running client and reopens it at
// an address. The page being left may still finish a call of its own and
// write an unsigned session over the one just stored (it did, now and then),
// so its storage is frozen once ours is in place.
export async function reopenAs(session, storage, hash) {
  await session.execute(
    `for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v)
     const frozen = () => {}
     Storage.prototype.setItem = frozen
     Storage.prototype.removeItem = frozen
     Storage.prototype.clear = frozen
     location.hash = arguments[1]
     location.reload()`,
    [storage, hash],
  )
}

// Ends the session and waits for the window's process to be gone, so the
// next start may reuse the profile and the relay port.
export async function closeWindow(session, binary) {
  await session.close().catch(() => {})
  const deadline = Date.now() + START_BOUND_MS
  while (Date.now() < deadline) {
    try {
      execFileSync('pgrep', ['-f', binary])
    } catch {
      return
    }
    await sleep(100)
  }
  throw new Error(`the window did not close within ${START_BOUND_MS / 1000} s`)
}

// The web view's helper processes may still write their caches for a while
// after the window closed; retry the removal for a moment.
export async function removeProfile(profile) {
  for (let i = 0; profile && i < 20; i += 1) {
    try {
      rmSync(profile, { recursive: true, force: true })
      return
    } catch {
      await sleep(250)
    }
  }
}
