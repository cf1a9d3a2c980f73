// The study journal in the real Kavio window (automation build, Xvfb,
// WebKitWebDriver) against the stand-in service: with the service down a
// learner answers three questions, which wait in the journal; `kavio` is
// killed outright (SIGKILL) and started again once the service is back: the
// three are sent at start-up, each once and in order, and the journal kept
// in the web view's IndexedDB is still there.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readdirSync, readFileSync, readlinkSync } from 'node:fs'
import { join } from 'node:path'
import { serviceSql } from '../lib/stack.mjs'
import { closeWindow, newSession, waitFor, reopenAs } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { currentCard as slide, shownNumber as counter, footerButton } from '../lib/practice-page.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let driver
let stack

before(async () => {
  env = await startWindowStack('journal')
  ;({ driver, stack } = env)
})

after(async () => {
  await env?.stop()
})

const line = `document.querySelector('.journal-line')?.textContent ?? ''`
const answerCalls = () => stack.requests().filter((r) => r.path === '/api/questions/answer_question')
const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

// The window's own process: started by the driver from our binary, with
// this suite's profile in its environment. Killed by its id only.
function windowPids() {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === binary && readFileSync(`/proc/${pid}/environ`, 'utf8').includes(env.profile)
      } catch {
        return false
      }
    })
    .map(Number)
}

test('three answers waiting when kavio is killed are sent once at the next start; the journal survives', async () => {
  const learner = await signedInSession(stack.serviceOrigin)
  const chapter = sql(
    'SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND ' +
      "(SELECT group_concat(style_type) FROM (SELECT style_type FROM questions q WHERE q.chapter_id = ch.id AND q.position <= 3 ORDER BY position)) = 'ATEST,XTEST,PDTEST' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const questions = sql(`SELECT id, answer FROM questions WHERE chapter_id = ${chapter[0]} AND position <= 3 ORDER BY position`)
    .split('\n')
    .map((row) => row.split('\t'))
  const storage = { ...learner.storage, training_question_auto_next: 'false' }

  let session = await newSession(driver, binary)
  try {
    await session.setTimeouts({ script: 20000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0")
    await reopenAs(
      session,
      storage,
      `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${chapter[1]}&chapter_menu_id=${chapter[0]}`,
    )
    await waitFor(session, `return ${counter}?.startsWith('1/ ')`, {
      timeout: 20000,
    })
    // the journal knows its account once the client has started
    await waitFor(session, "return Boolean(JSON.parse(localStorage.getItem('journal_account_0') || 'null')?.account)")

    await stack.stopService()
    const letters = [questions[0][1], 'B', questions[2][1] === 'A' ? 'B' : 'A']
    for (const [i, given] of letters.entries()) {
      await waitFor(session, `return ${counter}?.startsWith('${i + 1}/ ')`)
      await session.execute(`for (const l of arguments[0]) ${slide}.querySelector('.q-option[data-option="' + l + '"]').click()`, [given.split('')])
      if (i === 1) await session.execute(`${slide}.querySelector('.q-confirm').click()`)
      await waitFor(session, `return Boolean(${slide}?.querySelector('.q-analysis'))`)
      if (i < 2) await session.execute(`${footerButton('下一题')}.click()`)
    }
    await waitFor(session, `return ${line}.includes('（3）')`, {
      timeout: 20000,
    })

    const pids = windowPids()
    assert.equal(pids.length, 1, 'one window process of ours')
    process.kill(pids[0], 'SIGKILL')
    await session.close().catch(() => {})
    await stack.restartService()

    session = await newSession(driver, binary)
    await session.setTimeouts({ script: 20000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0", { timeout: 30000 })
    const deadline = Date.now() + 20000
    while (answerCalls().length < 3 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 200))
    await waitFor(session, `return ${line} === ''`)
    const sent = answerCalls().map((r) => ({ ...r.query, ...r.body }))
    assert.deepEqual(
      sent.map((p) => String(p.chapter_question_id)),
      questions.map(([id]) => id),
      'each waiting answer once, in the order given',
    )
    assert.deepEqual(
      sent.map((p) => p.answer.replaceAll(',', '')),
      letters,
    )

    // the journal is still there: the web view's IndexedDB holds the answers
    const kept = await session.executeAsync(
      `const done = arguments[arguments.length - 1]
       const { account } = JSON.parse(localStorage.getItem('journal_account_0'))
       const open = indexedDB.open('kavio-journal-' + account)
       open.onsuccess = () => {
         const count = open.result.transaction('answers').objectStore('answers').count()
         count.onsuccess = () => done(count.result)
         count.onerror = () => done(-1)
       }
       open.onerror = () => done(-1)`,
    )
    assert.equal(kept, 3)
  } finally {
    await closeWindow(session, binary)
  }
})
