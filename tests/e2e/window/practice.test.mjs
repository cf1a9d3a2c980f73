// One practice walk in the real Kavio window (automation build, Xvfb,
// WebKitWebDriver) against the stand-in service: a signed-in learner opens a
// chapter, answers a single choice right and moves on by itself, answers the
// next one, opens the answer card and jumps back to the first question, and
// the service received both answers with their positions.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { serviceSql } from '../lib/stack.mjs'
import { newSession, waitFor, closeWindow, reopenAs } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { currentCard as slide, shownNumber as counter, footerButton } from '../lib/practice-page.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let driver
let stack

before(async () => {
  env = await startWindowStack('practice')
  ;({ driver, stack } = env)
})

after(async () => {
  await env?.stop()
})

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)

const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

test('practice: a right answer moves on, the card jumps back, the service has both answers', async () => {
  const learner = await signedInSession(stack.serviceOrigin)
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' AND EXISTS (SELECT 1 FROM questions q WHERE q.chapter_id = ch.id) ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const answers = sql(`SELECT answer FROM questions WHERE chapter_id = ${chapter} ORDER BY position LIMIT 3`).split('\n')
  const session = await newSession(driver, binary)
  try {
    await session.setTimeouts({ script: 20000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0")
    await reopenAs(session, learner.storage, `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}`)
    await waitFor(session, `return ${counter} === '1/ 24'`, { timeout: 20000 })

    // 1 is a single choice: the right letter moves on by itself
    await session.execute(`${slide}.querySelector('.q-option[data-option="${answers[0]}"]').click()`)
    await waitFor(session, `return ${counter} === '2/ 24'`)
    // 2 takes several letters and a confirmation
    await session.execute(`for (const l of arguments[0]) ${slide}.querySelector('.q-option[data-option="' + l + '"]').click()`, [answers[1].split('')])
    await session.execute(`${slide}.querySelector('.q-confirm').click()`)
    await waitFor(session, `return ${counter} === '3/ 24'`)

    // the card marks both right; a tap on 1 opens the practice there afresh
    await session.execute(`${footerButton('答题卡')}.click()`)
    await waitFor(session, `return document.querySelector('.card-popup__circle[data-position="2"]')?.classList.contains('right') === true`)
    await session.execute(`document.querySelector('.card-popup__circle[data-position="1"]').click()`)
    await waitFor(session, `return ${counter} === '1/ 24' && ${slide}?.querySelector('.q-analysis') !== null`)

    const sent = calls('questions/answer_question').map((r) => ({ ...r.query, ...r.body }))
    assert.deepEqual(sent.map((a) => [Number(a.answer_position), a.answer]), [[0, answers[0]], [1, answers[1]]])
    assert.ok(sent.every((a) => a.param_data))
  } finally {
    await closeWindow(session, binary)
  }
})
