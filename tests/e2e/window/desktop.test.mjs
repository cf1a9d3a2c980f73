// The real Kavio window as a desktop program (automation build, Xvfb,
// WebKitWebDriver): it comes back where and as large as it was left, its
// zoom keys and their zoom survive a restart, Alt+Left goes back one page,
// and the settings page's version line opens the about dialog. Every test
// has a profile of its own, so no saved place or zoom leaks into another.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { startDriver, openWindow, closeWindow, removeProfile, waitFor, clickSteady, reopenAs } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { RELAY_PORT, startStack } from '../lib/stack.mjs'
import { waitForFreePort } from '../lib/ports.mjs'
import { windowEnv } from '../lib/window-stack.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let stack

before(async () => {
  await waitForFreePort(RELAY_PORT, { timeout: 300000 })
  stack = await startStack({ relay: false })
})

after(async () => {
  await stack?.stop()
})

// One user of the desktop: a profile folder, a driver that starts the window
// with it, and the window's state file inside it.
async function newUser(t, name) {
  const profile = mkdtempSync(join(tmpdir(), `kavio-desktop-${name}-`))
  const driver = await startDriver({ env: windowEnv(profile, stack.serviceOrigin) })
  const stateFile = join(profile, 'state', 'com.kavio.desktop', 'window-state.json')
  const user = {
    profile,
    driver,
    stateFile,
    session: null,
    async open() {
      user.session = await openWindow(driver, binary)
      return user.session
    },
    async close() {
      const session = user.session
      user.session = null
      if (session) await closeWindow(session, binary)
    },
    saved: () => (existsSync(stateFile) ? JSON.parse(readFileSync(stateFile, 'utf8')) : null),
    save(text) {
      mkdirSync(join(profile, 'state', 'com.kavio.desktop'), { recursive: true })
      writeFileSync(stateFile, text)
    },
  }
  t.after(async () => {
    await user.close().catch(() => {})
    await driver.stop()
    await removeProfile(profile)
  })
  return user
}

// The shown window titled Kavio (the application's hidden leader window has
// the same title).
function kavioWindow() {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Kavio$'], { encoding: 'utf8' }).trim().split('\n')
  assert.equal(ids.length, 1, `one shown window titled Kavio expected, found ${ids}`)
  return ids[0]
}

// The window's outer rectangle as the X server has it (there is no window
// manager under Xvfb, so the window's own place is the frame's).
function windowGeometry() {
  const info = execFileSync('xwininfo', ['-id', kavioWindow()], { encoding: 'utf8' })
  const field = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') }
}

async function windowSettlesAt(expected) {
  let seen
  for (let i = 0; i < 100; i += 1) {
    seen = windowGeometry()
    if (Object.entries(expected).every(([k, v]) => seen[k] === v)) return seen
    await sleep(100)
  }
  assert.fail(`the window stayed at ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}`)
}

async function savedBecomes(user, check, what) {
  let seen
  for (let i = 0; i < 100; i += 1) {
    seen = user.saved()
    if (seen && check(seen)) return seen
    await sleep(100)
  }
  assert.fail(`the state file never showed ${what}; it holds ${JSON.stringify(seen)}`)
}

// Presses keys as a user would, through the X server: the driver's own key
// actions go straight to the page and would pass the window by.
function press(chord) {
  const id = kavioWindow()
  execFileSync('xdotool', ['windowfocus', '--sync', id])
  execFileSync('xdotool', ['key', '--clearmodifiers', chord])
}

async function setWindowRect(user, rect) {
  const res = await fetch(`${user.driver.base}/session/${user.session.id}/window/rect`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(rect),
  })
  assert.ok(res.ok, `window rect refused: ${await res.text()}`)
}

const pageZoom = (session) => session.execute('return 964 / window.innerWidth')

test('the window opens where it was left, as large as it was left', async (t) => {
  const user = await newUser(t, 'place')
  await user.open()
  await windowSettlesAt({ width: 964, height: 900 })

  // Moved and resized: written while it happens, not only at the end.
  await setWindowRect(user, { x: 123, y: 45, width: 700, height: 850 })
  await windowSettlesAt({ x: 123, y: 45, width: 700, height: 850 })
  await savedBecomes(user, (s) => s.x === 123 && s.y === 45 && s.width === 700 && s.height === 850, '700 x 850 at 123,45')
  await user.close()
  await user.open()
  await windowSettlesAt({ x: 123, y: 45, width: 700, height: 850 })

  // Moved and closed at once: closing writes what is not written yet.
  await setWindowRect(user, { x: 300, y: 20, width: 560, height: 900 })
  await windowSettlesAt({ x: 300, y: 20, width: 560, height: 900 })
  await user.close()
  assert.deepEqual(user.saved(), { x: 300, y: 20, width: 560, height: 900, maximized: false, zoom: 1 })
  await user.open()
  await windowSettlesAt({ x: 300, y: 20, width: 560, height: 900 })
})

test('a saved place off every monitor, a size beyond the bounds or a broken file opens a usable window', async (t) => {
  const cases = [
    { name: 'off-screen', text: '{"x":5000,"y":40,"width":700,"height":850,"zoom":1.5}', size: { width: 964, height: 900 }, zoom: 1.5 },
    { name: 'oversize', text: '{"x":10,"y":10,"width":4000,"height":3000}', size: { x: 10, y: 10, width: 964, height: 1124 }, zoom: 1 },
    { name: 'broken', text: '{"x":10,"y":', size: { width: 964, height: 900 }, zoom: 1 },
  ]
  for (const c of cases) {
    const user = await newUser(t, c.name)
    user.save(c.text)
    const session = await user.open()
    const seen = await windowSettlesAt(c.size)
    // the whole window on the 1280 x 1024 screen
    assert.ok(seen.x >= 0 && seen.x + seen.width <= 1280 && seen.y >= 0, `${c.name}: ${JSON.stringify(seen)}`)
    assert.ok(Math.abs((await pageZoom(session)) - c.zoom) < 0.01, `${c.name}: zoom ${await pageZoom(session)}`)
    await user.close()
  }
})

test('Control with + zooms in step by step, the zoom survives a restart, Control+0 resets it, a narrow window holds it back', async (t) => {
  const user = await newUser(t, 'zoom')
  let session = await user.open()
  assert.ok(Math.abs((await pageZoom(session)) - 1) < 0.01)
  // While the learner types: the keys zoom and leave the text alone.
  await session.execute(`const input = document.createElement('input')
    input.id = 'typing'
    input.value = 'abc'
    document.body.appendChild(input)
    input.focus()`)
  press('ctrl+equal')
  press('ctrl+equal')
  await waitFor(session, 'return Math.abs(964 / window.innerWidth - 1.25) < 0.01')
  assert.equal(await session.execute("return document.getElementById('typing').value"), 'abc')
  // closed at once: the zoom is written on the way out
  await user.close()
  assert.equal(user.saved().zoom, 1.25)

  session = await user.open()
  assert.ok(Math.abs((await pageZoom(session)) - 1.25) < 0.01, `zoom after restart ${await pageZoom(session)}`)
  press('ctrl+minus')
  await waitFor(session, 'return Math.abs(964 / window.innerWidth - 1.1) < 0.01')
  press('ctrl+0')
  await waitFor(session, 'return Math.abs(964 / window.innerWidth - 1) < 0.01')
  await savedBecomes(user, (s) => s.zoom === 1, 'zoom 1')

  // 200 % in the narrowest window would leave the page less than the 320 CSS
  // px it lays out for: it gets as much zoom as fits, and the full 200 % back
  // when the window is widened.
  for (let i = 0; i < 5; i += 1) press('ctrl+equal')
  await waitFor(session, 'return window.innerWidth === 482')
  await setWindowRect(user, { width: 492, height: 900 })
  await waitFor(session, 'return window.innerWidth === 320')
  await setWindowRect(user, { width: 964, height: 900 })
  await waitFor(session, 'return window.innerWidth === 482')
  await savedBecomes(user, (s) => s.zoom === 2, 'zoom 2')
})

const visible = (selector) => `document.querySelector('.k-page:not([style*="display: none"]) ${selector}')`

test('Alt+Left goes back one page as the navigation bar does, never past the first, not while typing', async (t) => {
  const learner = await signedInSession(stack.serviceOrigin)
  const user = await newUser(t, 'back')
  const session = await user.open()
  await reopenAs(session, learner.storage, '#/pages/mine/index')
  await waitFor(session, "return location.hash.startsWith('#/pages/mine/index')", { timeout: 20000 })
  await waitFor(session, `return [...document.querySelectorAll('.k-page:not([style*="display: none"]) .mine-menu__row')].some((r) => r.textContent.includes('设置'))`)
  await session.execute(`[...document.querySelectorAll('.k-page:not([style*="display: none"]) .mine-menu__row')].find((r) => r.textContent.includes('设置')).click()`)
  await waitFor(session, "return location.hash.startsWith('#/pages/mine/settings/index')")
  await waitFor(session, `return ${visible('.k-navbar__back')} !== null`)

  // typing in a text field: the key is the text's, the page stays
  await session.execute(`const input = document.createElement('input')
    input.id = 'typing'
    ${visible('.settings')}.appendChild(input)
    input.focus()`)
  press('alt+Left')
  await sleep(500)
  assert.match(await session.execute('return location.hash'), /^#\/pages\/mine\/settings\/index/)

  await session.execute("document.getElementById('typing').blur()")
  press('alt+Left')
  await waitFor(session, "return location.hash.startsWith('#/pages/mine/index')")
  await waitFor(session, `return ${visible('.mine-menu__row')} !== null`)
  // the first page has nowhere to go back to
  press('alt+Left')
  await sleep(500)
  assert.match(await session.execute('return location.hash'), /^#\/pages\/mine\/index/)
  assert.equal(await session.execute("return document.querySelectorAll('.k-page:not([style*=\"display: none\"])').length"), 1)
})

test("the settings page's version line opens the desktop's about dialog", async (t) => {
  const learner = await signedInSession(stack.serviceOrigin)
  const user = await newUser(t, 'about')
  const session = await user.open()
  await reopenAs(session, learner.storage, '#/pages/mine/settings/index')
  await waitFor(session, `return ${visible('[data-row="update"]')} !== null`)
  const windowsNamed = () => execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' })
  assert.doesNotMatch(windowsNamed(), /"(About|关于) Kavio"/)
  await clickSteady(session, '.k-page:not([style*="display: none"]) [data-row="update"]')
  let tree
  for (let i = 0; i < 100 && !/"(About|关于) Kavio"/.test(tree ?? ''); i += 1) {
    await sleep(100)
    tree = windowsNamed()
  }
  assert.match(tree, /"(About|关于) Kavio"/, `no about dialog among:\n${tree}`)
  // the native dialog, not the client's toast for an update check
  const toasts = await session.execute("return [...document.querySelectorAll('.k-toast__title')].map((t) => t.textContent)")
  assert.ok(!toasts.includes('当前平台无需检查原生更新'), JSON.stringify(toasts))
})
