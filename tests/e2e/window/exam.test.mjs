// One exam in the real Kavio window (automation build, Xvfb,
// WebKitWebDriver) against the stand-in service: a signed-in learner opens a
// past paper's details, starts, answers a question (nothing judged, auto-next
// moves on), sees the service's count-down, hands in after the
// unanswered-questions check, and reads the result.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { serviceSql } from '../lib/stack.mjs'
import { newSession, waitFor, closeWindow, reopenAs } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let driver
let stack

before(async () => {
  env = await startWindowStack('exam')
  ;({ driver, stack } = env)
})

after(async () => {
  await env?.stop()
})

const visible = `document.querySelector('.k-page:not([style*="display: none"])')`
const exam = `${visible}?.querySelector('.qs-page')`
const slide = `${exam}?.querySelector('.k-pager__slide:not([aria-hidden="true"]) .q-card')`
const counter = `${exam}?.querySelector('.qs-progress__counter')?.textContent.trim()`
const footer = (text) => `[...(${exam}?.querySelectorAll('.qs-footer__button') || [])].find((b) => b.textContent.includes(${JSON.stringify(text)}))`
const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

test('exam: start from the details, answer, count-down, hand in after the check, result', async () => {
  const learner = await signedInSession(stack.serviceOrigin)
  const paper = sql("SELECT p.id FROM papers p JOIN courses c ON c.id = p.course_id WHERE c.examination_id = 1 AND p.year = 2024")
  const [type, answer] = sql(`SELECT style_type, answer FROM questions WHERE paper_id = ${paper} ORDER BY position, id LIMIT 1`).split('\t')
  const total = Number(sql(`SELECT COUNT(*) FROM questions WHERE paper_id = ${paper}`))
  assert.ok(['ATEST', 'PDTEST'].includes(type) && answer.length === 1, 'the paper opens with a single choice')
  const session = await newSession(driver, binary)
  try {
    await session.setTimeouts({ script: 20000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0")
    await reopenAs(session, learner.storage, `#/pages/simulated_exam_detail/index?examination_paper_id=${paper}&year=2024`)
    await waitFor(session, `return ${visible}?.querySelector('.exam-detail__main')?.textContent.trim() === '开始考试'`, { timeout: 20000 })
    await session.execute(`${visible}.querySelector('.exam-detail__main').click()`)
    await waitFor(session, `return ${counter} === '1/ ${total}'`, { timeout: 20000 })
    const clock = await session.execute(`return ${exam}.querySelector('[data-countdown]').textContent.trim()`)
    assert.match(clock, /^(02:00:00|01:59:[0-5]\d)$/)

    // a wrong letter: sent, blue, and auto-next moves on
    const wrong = ['A', 'B', 'C', 'D'].find((l) => l !== answer)
    await session.execute(`${slide}.querySelector('.q-option[data-option="${wrong}"]').click()`)
    await waitFor(session, `return ${counter} === '2/ ${total}'`)
    assert.equal(sql('SELECT answer FROM exam_sitting_answers'), wrong)

    // the last question, then the check and the hand-in
    await session.execute(`${footer('答题卡')}.click()`)
    await waitFor(session, `return document.querySelector('.exam-card__circle[data-position="${total}"]') !== null`)
    await session.execute(`document.querySelector('.exam-card__circle[data-position="${total}"]').click()`)
    await waitFor(session, `return ${counter} === '${total}/ ${total}'`)
    await session.execute(`${footer('下一题')}.click()`)
    await waitFor(session, `return document.querySelector('.k-modal__content')?.textContent.trim() === '有${total - 1}道题没做，确定交卷吗？'`)
    await session.execute(`[...document.querySelectorAll('.k-modal .k-modal__button')].find((b) => b.textContent.includes('交卷')).click()`)
    await waitFor(session, `return ${visible}?.querySelector('[data-score]')?.textContent.trim() === '0'`, { timeout: 20000 })
    const figures = await session.execute(`return ${visible}.querySelector('.exam-result__figures').textContent`)
    assert.match(figures, /1\s*累计答题/)
    assert.equal(sql('SELECT COUNT(*) FROM exam_sittings WHERE handed_in_at > 0'), '1')
  } finally {
    await closeWindow(session, binary)
  }
})
