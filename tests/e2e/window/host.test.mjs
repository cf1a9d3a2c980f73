// The real Kavio window (automation-enabled test build) under Xvfb, driven by
// WebKitWebDriver: start-up line, window geometry, the embedded client on the
// private origin, the command bridge and who may reach it, the profile that
// survives a restart, and a client that no other page can replace.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDriver, waitFor, openWindow, closeWindow, removeProfile } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')
const responseKey = readFileSync(join(automationBuildDir, 'response_key'), 'utf8').trim()

let profile
let driver
let probeServer
let probeOrigin
const probeReports = []

// A foreign page that hunts for the bridge from wherever it is loaded and
// reports what it could reach.
const probePage = `<!doctype html><meta charset="utf-8"><title>probe</title><script>
(async () => {
  const found = { where: window === window.top ? 'top' : 'frame' }
  found.internals = typeof window.__SHELL_INTERNALS__
  found.shell = typeof window.__SHELL__
  found.webkit = typeof window.webkit
  found.handlers = window.webkit && window.webkit.messageHandlers
    ? Object.getOwnPropertyNames(window.webkit.messageHandlers) : []
  try { found.topInternals = typeof window.top.__SHELL_INTERNALS__ } catch (e) { found.topInternals = 'blocked' }
  found.answers = []
  const tries = []
  for (const name of ['kavioHost', 'shell', 'ipc', 'invoke', 'external']) {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[name]
    if (h) tries.push(Promise.resolve().then(() => h.postMessage(JSON.stringify({ cmd: 'get_encrypted_key', args: {} })))
      .then((v) => found.answers.push('answer:' + v), (e) => found.answers.push('error:' + e)))
  }
  // The page-world protocol of the bridge, spoken by a stranger.
  document.addEventListener('kavio-bridge:reply', (e) => found.answers.push('reply:' + e.detail))
  document.dispatchEvent(new CustomEvent('kavio-bridge:call',
    { detail: JSON.stringify({ id: 1, cmd: 'get_encrypted_key', args: {} }) }))
  await Promise.all(tries)
  await new Promise((r) => setTimeout(r, 500))
  await fetch('/report', { method: 'POST', body: JSON.stringify(found) })
  if (window !== window.top) window.top.postMessage(JSON.stringify(found), '*')
})()
</script>`

before(async () => {
  profile = mkdtempSync(join(tmpdir(), 'kavio-window-'))
  probeServer = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/report') {
      let body = ''
      req.on('data', (d) => (body += d))
      req.on('end', () => {
        probeReports.push(JSON.parse(body))
        res.end('ok')
      })
      return
    }
    res.setHeader('Content-Type', 'text/html; charset=utf-8')
    res.end(probePage)
  })
  await new Promise((r) => probeServer.listen(0, '127.0.0.1', r))
  probeOrigin = `http://127.0.0.1:${probeServer.address().port}`
  driver = await startDriver({
    env: {
      XDG_DATA_HOME: join(profile, 'data'),
      XDG_STATE_HOME: join(profile, 'state'),
      XDG_CACHE_HOME: join(profile, 'cache'),
      KAVIO_PROXY_TARGET: 'http://127.0.0.1:9/',
    },
  })
})

after(async () => {
  await driver?.stop()
  probeServer?.close()
  await removeProfile(profile)
})

const openKavio = () => openWindow(driver, binary)
const closeKavio = (session) => closeWindow(session, binary)

function invoke(session, name, args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__SHELL_INTERNALS__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ value }), (error) => done({ error, type: typeof error }))`,
    [name, args],
  )
}

test('starts with its proxy target line and shows the embedded client in a 964 x 900 window', async () => {
  const session = await openKavio()
  try {
    assert.match(driver.output(), /^desktop proxy target: http:\/\/127\.0\.0\.1:9\/$/m)
    // The client keeps its own navigation in the fragment.
    assert.match(await session.url(), /^shell:\/\/localhost\/index\.html(#|$)/)
    const page = await session.execute(`return {
      lang: document.documentElement.lang,
      module: !!document.querySelector('script[type="module"][crossorigin]'),
      mounted: document.querySelector('#app').children.length > 0,
      text: document.body.innerText,
    }`)
    assert.equal(page.lang, 'zh-CN')
    assert.ok(page.module, 'the page loads its bundle as a module script')
    assert.ok(page.mounted, 'the module script ran and mounted the client')

    const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' })
    const window = tree.match(/(0x[0-9a-f]+) "Kavio": \("[^"]*" "[^"]*"\)\s+964x900\+/)
    assert.ok(window, `no 964 x 900 window titled Kavio in:\n${tree}`)
    const hints = execFileSync('xprop', ['-id', window[1], 'WM_NORMAL_HINTS'], { encoding: 'utf8' })
    assert.match(hints, /minimum size: 492 by 825/)
    assert.match(hints, /maximum size: 964 by 1124/)
  } finally {
    await closeKavio(session)
  }
})

test('the bridge answers the page: the build key, command errors as texts', async () => {
  const session = await openKavio()
  try {
    assert.deepEqual(await invoke(session, 'get_encrypted_key'), { value: responseKey })
    assert.deepEqual(await invoke(session, 'get_encrypted_key', { ignored: true }), { value: responseKey })
    const viaShell = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__SHELL__.core.invoke('get_encrypted_key').then(done, done)`,
    )
    assert.equal(viaShell, responseKey)
    const cases = [
      ['open_external_url', { url: 'ftp://example.com' }, 'only http and https urls can be opened'],
      ['open_external_url', { url: ' https://example.com' }, 'only http and https urls can be opened'],
      ['open_external_url', {}, 'invalid args `url` for command `open_external_url`: command open_external_url missing required key url'],
      ['open_external_urls', { url: 'https://example.com' }, 'command open_external_urls not found'],
    ]
    for (const [name, args, error] of cases) {
      assert.deepEqual(await invoke(session, name, args), { error, type: 'string' }, name)
    }
  } finally {
    await closeKavio(session)
  }
})

test('a framed site reaches neither the bridge nor the key', async () => {
  const session = await openKavio()
  try {
    probeReports.length = 0
    const framed = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.addEventListener('message', (e) => done(JSON.parse(e.data)), { once: true });
       const frame = document.createElement('iframe');
       frame.src = arguments[0] + '/probe.html';
       document.body.appendChild(frame);`,
      [probeOrigin],
    )
    const expectNothing = (found, where) => {
      assert.equal(found.where, where)
      assert.equal(found.internals, 'undefined')
      assert.equal(found.shell, 'undefined')
      assert.deepEqual(found.handlers, [])
      assert.deepEqual(found.answers, [], 'no call may reach the host or produce the key')
      assert.ok(!JSON.stringify(found).includes(responseKey))
    }
    expectNothing(framed, 'frame')
    assert.equal(framed.topInternals, 'blocked')
    // The top page itself still has its bridge.
    assert.deepEqual(await invoke(session, 'get_encrypted_key'), { value: responseKey })
  } finally {
    await closeKavio(session)
  }
})

test('the page storage survives a restart', async () => {
  let session = await openKavio()
  const value = `kept-${Date.now()}`
  await session.execute(`localStorage.setItem('kavio-window-test', arguments[0])`, [value])
  await closeKavio(session)
  session = await openKavio()
  try {
    assert.equal(await session.execute(`return localStorage.getItem('kavio-window-test')`), value)
  } finally {
    await closeKavio(session)
  }
})

// Last, and with a driver of its own: a load the window refuses leaves the
// driver waiting on it, which must not hold up the other scenarios. The
// default browser is a recorder installed into the profile's own folders.
test('no other page replaces the client: files and foreign pages are refused, links out open in the browser', async () => {
  const config = join(profile, 'config')
  const opened = join(profile, 'opened-in-browser.txt')
  const recorder = join(profile, 'record-url.sh')
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`)
  chmodSync(recorder, 0o755)
  mkdirSync(join(profile, 'data', 'applications'), { recursive: true })
  writeFileSync(join(profile, 'data', 'applications', 'kavio-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`)
  mkdirSync(config, { recursive: true })
  writeFileSync(join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=kavio-test-browser.desktop\nx-scheme-handler/https=kavio-test-browser.desktop\n')
  const ownDriver = await startDriver({
    env: {
      XDG_DATA_HOME: join(profile, 'data'),
      XDG_STATE_HOME: join(profile, 'state'),
      XDG_CACHE_HOME: join(profile, 'cache'),
      XDG_CONFIG_HOME: config,
      KAVIO_PROXY_TARGET: 'http://127.0.0.1:9/',
    },
  })
  const session = await openWindow(ownDriver, binary)
  const stillTheClient = async (what) => {
    assert.match(await session.url(), /^shell:\/\/localhost\//, what)
    assert.deepEqual(await invoke(session, 'get_encrypted_key'), { value: responseKey }, what)
  }
  // A refused load never finishes, and WebKitWebDriver may then wait for it
  // until its page-load time-out (5 minutes by default): what counts is that
  // the client is still there afterwards.
  await session.setTimeouts({ pageLoad: 15000 })
  try {
    // A file handed over (a drop, an automation load).
    await session.navigate('file:///etc/hostname').catch(() => {})
    await stillTheClient('file')

    // A foreign page loaded into the window without the learner's click.
    probeReports.length = 0
    await session.navigate(`${probeOrigin}/top.html`).catch(() => {})
    await new Promise((r) => setTimeout(r, 1000))
    await stillTheClient('foreign page')
    assert.ok(!probeReports.some((r) => r.where === 'top'), 'the foreign page never ran as the top document')

    // The learner clicks web links in the client (as in a question's rich
    // text): one that would replace the top document, one for a new window.
    await session.execute(
      `for (const [id, target] of [['out-top', ''], ['out-new', '_blank']]) {
         const a = document.createElement('a');
         a.id = id;
         a.textContent = id;
         a.href = arguments[0] + '/escaped.html?from=' + id;
         if (target) a.target = target;
         a.style.cssText = 'position:fixed;left:20px;top:' + (id === 'out-top' ? 20 : 60) + 'px;z-index:99999;font-size:24px;background:#fff';
         document.body.appendChild(a);
       }`,
      [probeOrigin],
    )
    // A refused load may end the click command with an error; what counts
    // is what the browser was given and where the window stays.
    await session.click(await session.find('#out-top')).catch(() => {})
    await session.click(await session.find('#out-new')).catch(() => {})
    for (let i = 0; i < 50 && !(existsSync(opened) && readFileSync(opened, 'utf8').split('\n').length > 2); i += 1) {
      await new Promise((r) => setTimeout(r, 100))
    }
    assert.ok(existsSync(opened), `nothing was opened in the browser; the window said:\n${ownDriver.output()}`)
    assert.deepEqual(readFileSync(opened, 'utf8').split('\n').filter(Boolean).sort(),
      [`${probeOrigin}/escaped.html?from=out-new`, `${probeOrigin}/escaped.html?from=out-top`], ownDriver.output())
    assert.ok(!probeReports.some((r) => r.where === 'top'), 'no foreign page ran as the top document')
    await stillTheClient('links out')
  } finally {
    await closeKavio(session).catch(() => {})
    await ownDriver.stop()
    // a window its driver could not close must not keep the relay port
    try {
      execFileSync('pkill', ['-f', binary])
    } catch {
      // nothing left to stop
    }
  }
})
