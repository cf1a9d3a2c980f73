// Home in the real Kavio window (automation build, Xvfb, WebKitWebDriver)
// against the stand-in service: a signed-in learner switches the examination
// from the home tab's top bar and comes back to home showing the new one.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { newSession, waitFor, closeWindow, reopenAs } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let driver
let stack

before(async () => {
  env = await startWindowStack('home')
  ;({ driver, stack } = env)
})

after(async () => {
  await env?.stop()
})

const visible = (selector) => `document.querySelector('.k-page:not([style*="display: none"]) ${selector}')`
const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`)

test('home → examination switch → home shows the new examination', async () => {
  const learner = await signedInSession(stack.serviceOrigin)
  const session = await newSession(driver, binary)
  try {
    await session.setTimeouts({ script: 20000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0")
    // the window's profile takes the learner's session, then the client starts again at home
    await reopenAs(session, learner.storage, '#/pages/home/index')
    await waitFor(session, `return ${visible('.home-bank')} !== null`, { timeout: 20000 })
    const before = await session.execute(`return ${visible('[data-test="exam-name"]')}.textContent`)
    assert.match(before, / ▾$/)

    await session.execute(`${visible('[data-test="exam-name"]')}.click()`)
    await waitFor(session, "return location.hash.startsWith('#/pages/category/index')")
    // another examination than the current one (the tree may mark the current one a moment later)
    const current = before.replace(/ ▾$/, '')
    const other = `[...document.querySelectorAll('.k-page:not([style*="display: none"]) .menus__exam')].find((el) => el.textContent.trim() !== ${JSON.stringify(current)})`
    await waitFor(session, `return ${other} !== undefined`)
    const chosen = await session.execute(`const el = ${other}; const name = el.textContent.trim(); el.click(); return name`)
    assert.notEqual(`${chosen} ▾`, before)

    await waitFor(session, "return location.hash.startsWith('#/pages/home/index')", { timeout: 10000 })
    await waitFor(session, `return ${visible('[data-test="exam-name"]')}?.textContent === ${JSON.stringify(`${chosen} ▾`)}`, { timeout: 10000 })
    const mirrored = await session.execute("return JSON.parse(localStorage.getItem('current_examination_name_0'))")
    assert.equal(mirrored, chosen)
    const switched = calls('home/change_examination_code1_v4')
    assert.equal(switched.length, 1)
    const id = await session.execute("return JSON.parse(localStorage.getItem('current_examination_id_0'))")
    assert.equal(Number(switched[0].query.examination_id ?? switched[0].body.examination_id), id)
  } finally {
    await closeWindow(session, binary)
  }
})
