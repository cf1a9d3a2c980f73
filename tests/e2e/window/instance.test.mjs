// One copy of the real Kavio window at a time (automation build, Xvfb,
// WebKitWebDriver, the stand-in service): a second `kavio` on the same data
// folder brings the first window to the front, hands it the page it was
// given and ends with status 0, before it has a relay or a web view of its
// own; so an answer waiting in the journal reaches the service once. With
// another program on the relay's port the window says so and never loads
// the client; and the import dialog reads only regular files up to 20 MiB,
// one dialog at a time.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdtempSync, writeFileSync, truncateSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { serviceSql, RELAY_PORT } from '../lib/stack.mjs'
import { closeWindow, newSession, openWindow, removeProfile, reopenAs, startDriver, waitFor } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { waitForFreePort } from '../lib/ports.mjs'
import { startWindowStack, windowEnv } from '../lib/window-stack.mjs'
import { currentCard as slide, shownNumber as counter } from '../lib/practice-page.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let stack

before(async () => {
  env = await startWindowStack('instance')
  stack = env.stack
})

after(async () => {
  await env?.stop()
})

// A later start of the program by the learner, on the same data folder as
// the window: its exit status and what it wrote.
function startAgain(extraEnv, args = []) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env: { ...process.env, ...extraEnv }, stdio: ['ignore', 'ignore', 'pipe'] })
    let stderr = ''
    child.stderr.on('data', (d) => (stderr += d))
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000)
    child.on('exit', (status, signal) => {
      clearTimeout(timer)
      resolve({ status, signal, stderr })
    })
  })
}

// The shown X windows, bottom to top, and the one with the keyboard focus.
function xWindows() {
  const ids = (name) => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', name], { encoding: 'utf8' }).trim().split('\n').filter(Boolean).map(Number)
    } catch {
      return []
    }
  }
  const stack = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.match(/^\s+(0x[0-9a-f]+)/))
    .filter(Boolean)
    .map((m) => Number(m[1]))
    // xwininfo names the topmost child first
    .reverse()
  return { kavio: ids('^Kavio$'), about: ids('(About|关于) Kavio'), stack }
}

// Above every other shown window of ours: the window was raised.
async function raisedAbove(windowId, otherId) {
  for (let i = 0; i < 50; i += 1) {
    const { stack: order } = xWindows()
    if (order.indexOf(windowId) > order.indexOf(otherId)) return true
    await sleep(100)
  }
  return false
}

function invokeLater(session, name, args, slot) {
  return session.execute(
    `window[arguments[2]] = null
     window.__SHELL_INTERNALS__.invoke(arguments[0], arguments[1]).then(
       (value) => { window[arguments[2]] = { value } }, (error) => { window[arguments[2]] = { error: String(error) } })`,
    [name, args, slot],
  )
}
const answerOf = (session, slot) => waitFor(session, `return window[${JSON.stringify(slot)}]`, { timeout: 20000 })

// The second start is told apart from the first by what it writes: it hands
// over and ends before it has a relay (no listen line of its own).
function assertHandedOver(second, what) {
  assert.equal(second.status, 0, `${what}: the second start ends with 0; it wrote:\n${second.stderr}`)
  assert.match(second.stderr, /another copy is running: its window was brought to the front/, what)
  assert.doesNotMatch(second.stderr, /listen/, `${what}: the second start never tried the relay's port`)
}

test('a second start raises the first window, opens the page it names and ends; a waiting answer is sent once', async () => {
  const { profile, driver } = env
  const sql = (statement) => serviceSql(stack.serviceDataDir, statement)
  const answerCalls = () => stack.requests().filter((r) => r.path === '/api/questions/answer_question')
  const learner = await signedInSession(stack.serviceOrigin)
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND (SELECT style_type FROM questions q WHERE q.chapter_id = ch.id AND q.position = 1) = 'ATEST' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const answer = sql(`SELECT answer FROM questions WHERE chapter_id = ${chapter} AND position = 1`)
  const laterEnv = { ...windowEnv(profile, stack.serviceOrigin) }

  const session = await openWindow(driver, binary)
  try {
    await reopenAs(
      session,
      { ...learner.storage, training_question_auto_next: 'false' },
      `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}`,
    )
    await waitFor(session, `return ${counter}?.startsWith('1/ ')`, { timeout: 20000 })
    await waitFor(session, "return Boolean(JSON.parse(localStorage.getItem('journal_account_0') || 'null')?.account)")

    // The answer waits in the journal while the service is away.
    await stack.stopService()
    await session.execute(`${slide}.querySelector('.q-option[data-option="' + arguments[0] + '"]').click()`, [answer])
    await waitFor(session, `return (document.querySelector('.journal-line')?.textContent ?? '').includes('（1）')`, { timeout: 20000 })

    // Something else covers the window: the about dialog, shown last.
    await invokeLater(session, 'show_about', {}, '__about')
    await answerOf(session, '__about')
    let shown
    for (let i = 0; i < 50 && !(shown?.about.length && shown?.kavio.length); i += 1) {
      shown = xWindows()
      await sleep(100)
    }
    assert.equal(shown.kavio.length, 1, JSON.stringify(shown))
    assert.equal(shown.about.length, 1, JSON.stringify(shown))
    assert.ok(shown.stack.indexOf(shown.about[0]) > shown.stack.indexOf(shown.kavio[0]), 'the about dialog starts on top')

    // The service is back, and the learner starts Kavio again: a second
    // outbox would send the waiting answer as well.
    await stack.restartService()
    const second = await startAgain(laterEnv, ['#/pages/mine/settings/index'])
    assertHandedOver(second, 'with a page')
    assert.ok(await raisedAbove(shown.kavio[0], shown.about[0]), 'the first window comes to the front')
    await waitFor(session, "return location.hash.startsWith('#/pages/mine/settings/index')", { timeout: 20000 })
    assert.equal(xWindows().kavio.length, 1, 'still one window')

    await waitFor(session, `return (document.querySelector('.journal-line')?.textContent ?? '') === ''`, { timeout: 20000 })
    // Two more retry periods of the journal for a second sender to show.
    await sleep(9000)
    assert.equal(answerCalls().length, 1, `the waiting answer reached the service once: ${JSON.stringify(answerCalls())}`)

    // Without a page: only raised; a word it does not know is said and left.
    const plain = await startAgain(laterEnv, ['--automation', 'app://questions/list'])
    assertHandedOver(plain, 'without a page')
    assert.match(plain.stderr, /desktop ignored argument: app:\/\/questions\/list/)
    assert.ok(await session.execute('return document.hasFocus() !== undefined'), 'the first window still answers')
  } finally {
    await closeWindow(session, binary)
  }
})

test('with a session bus the second start still hands over to the first', async (t) => {
  let bus
  try {
    bus = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], { encoding: 'utf8' }).trim().split('\n')
  } catch {
    t.skip('no dbus-daemon on this machine')
    return
  }
  const [address, pid] = bus
  const profile = mkdtempSync(join(tmpdir(), 'kavio-window-instance-bus-'))
  const busEnv = { ...windowEnv(profile, stack.serviceOrigin), DBUS_SESSION_BUS_ADDRESS: address }
  const driver = await startDriver({ env: busEnv })
  const session = await openWindow(driver, binary)
  try {
    const second = await startAgain(busEnv, ['/pages/mine/index'])
    assertHandedOver(second, 'on a session bus')
    await waitFor(session, "return location.hash.startsWith('#/pages/mine/index')", { timeout: 20000 })
    assert.equal(xWindows().kavio.length, 1, 'still one window')
  } finally {
    await closeWindow(session, binary).catch(() => {})
    await driver.stop()
    process.kill(Number(pid), 'SIGTERM')
    await removeProfile(profile)
  }
})

test('another program on the relay port: the window says so and the client never runs', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'kavio-window-instance-port-'))
  await waitForFreePort(RELAY_PORT, { timeout: 60000 })
  const received = []
  const holder = createServer((socket) => {
    received.push('connection')
    socket.on('data', (d) => received.push(String(d)))
  })
  await new Promise((resolve) => holder.listen(RELAY_PORT, '127.0.0.1', resolve))
  const driver = await startDriver({ env: windowEnv(profile, stack.serviceOrigin) })
  let session
  try {
    session = await newSession(driver, binary)
    await waitFor(session, "return document.querySelector('#notice-text') !== null", { timeout: 30000 })
    assert.equal(await session.execute("return document.querySelector('#notice-title').textContent"), '无法连接题库服务')
    assert.equal(
      await session.execute("return document.querySelector('#notice-text').textContent"),
      '端口 27777 已被其他程序占用，Kavio 无法连接题库服务。请关闭占用该端口的程序后重新打开 Kavio。',
    )
    assert.equal(await session.execute("return document.querySelector('#app')"), null, 'the client is not loaded')
    assert.match(driver.output(), /desktop proxy listen failed/)
    await sleep(3000)
    assert.deepEqual(received, [], 'nothing reached the program on the port')
  } finally {
    if (session) await closeWindow(session, binary).catch(() => {})
    await driver.stop()
    await new Promise((resolve) => holder.close(resolve))
    await removeProfile(profile)
  }
})

test('the import dialog reads only regular files up to 20 MiB, one dialog at a time', async () => {
  const files = mkdtempSync(join(tmpdir(), 'kavio-import-'))
  const fifo = join(files, 'journal.json')
  execFileSync('mkfifo', [fifo])
  const large = join(files, 'large.json')
  writeFileSync(large, '')
  truncateSync(large, 30 * 1024 * 1024)
  const good = join(files, 'good.json')
  writeFileSync(good, '{"年":1}')

  const session = await openWindow(env.driver, binary)
  // Types a path into GTK's own open dialog, as a learner would.
  const choose = async (path) => {
    let dialog = []
    for (let i = 0; i < 100 && dialog.length === 0; i += 1) {
      try {
        dialog = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '导入学习记录'], { encoding: 'utf8' }).trim().split('\n').filter(Boolean)
      } catch {
        await sleep(100)
      }
    }
    assert.equal(dialog.length, 1, 'the open dialog is shown')
    execFileSync('xdotool', ['windowfocus', '--sync', dialog[0]])
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l'])
    await sleep(300)
    execFileSync('xdotool', ['type', '--delay', '20', path])
    await sleep(300)
    execFileSync('xdotool', ['key', '--clearmodifiers', 'Return'])
  }
  try {
    const cases = [
      [fifo, { error: '只能导入普通文件' }],
      [large, { error: '文件超过 20 MiB，无法导入' }],
      [good, { value: '{"年":1}' }],
    ]
    for (const [path, expected] of cases) {
      await invokeLater(session, 'open_file_dialog', {}, '__opened')
      if (path === fifo) {
        // While it is open the window answers, and refuses a second dialog.
        await sleep(500)
        await invokeLater(session, 'save_file_dialog', { name: 'j', text: '{}' }, '__second')
        assert.deepEqual(await answerOf(session, '__second'), { error: '已有一个文件对话框打开，请先完成或取消它' })
      }
      await choose(path)
      assert.deepEqual(await answerOf(session, '__opened'), expected, path)
    }
  } finally {
    await closeWindow(session, binary)
    await removeProfile(files)
  }
})
