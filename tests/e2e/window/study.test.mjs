// The question media in the real Kavio window (automation build, Xvfb,
// WebKitWebDriver, GStreamer) against the stand-in service: the first
// question of a chapter plays its audio in the question view and its video
// in the full-screen player, and both times move.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { serviceSql } from '../lib/stack.mjs'
import { newSession, waitFor, closeWindow, reopenAs, clickSteady } from '../lib/webdriver.mjs'
import { automationBuildDir } from '../lib/paths.mjs'
import { startWindowStack } from '../lib/window-stack.mjs'
import { signedInSession } from '../lib/session.mjs'

const binary = join(automationBuildDir, 'host', 'kavio')

let env
let driver
let stack

before(async () => {
  env = await startWindowStack('study')
  ;({ driver, stack } = env)
})

after(async () => {
  await env?.stop()
})

const page = `document.querySelector('.k-page:not([style*="display: none"]) .tq-page')`
const slide = `${page}?.querySelector('.k-pager__slide:not([aria-hidden="true"]) .q-card')`
const counter = `${page}?.querySelector('.tq-progress__counter')?.textContent.trim()`
const toasts = `[...document.querySelectorAll('.k-toast__title')].map((t) => t.textContent).join('|')`

const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

test('the question audio and video play in the window and their times move', async () => {
  const learner = await signedInSession(stack.serviceOrigin)
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' AND EXISTS (SELECT 1 FROM questions q WHERE q.chapter_id = ch.id) ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const session = await newSession(driver, binary)
  try {
    await session.setTimeouts({ script: 20000 })
    await waitFor(session, "return document.querySelector('#app') && document.querySelector('#app').children.length > 0")
    await reopenAs(session, learner.storage, `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}`)
    await waitFor(session, `return ${counter} === '1/ 24'`, { timeout: 20000 })

    // the audio row: loading, then playing with a known duration, then its
    // position moves (polled every 300 ms) until it ends and offers a replay;
    // the page notes every text the row shows meanwhile
    const row = `${slide}.querySelector('.q-audio')`
    assert.equal(await session.execute(`return ${row}.querySelector('.q-audio-time').textContent`), '00:00 / 00:00')
    await session.execute(`
      const row = ${row}
      window.__audioSeen = []
      const play = HTMLMediaElement.prototype.play
      HTMLMediaElement.prototype.play = function () {
        const started = play.call(this)
        started.then(() => window.__audioSeen.push('play resolved'), (e) => window.__audioSeen.push('play rejected ' + e.name))
        for (const name of ['playing', 'timeupdate', 'stalled', 'waiting', 'suspend', 'pause', 'ended', 'error']) {
          this.addEventListener(name, () => window.__audioSeen.at(-1) !== name && window.__audioSeen.push(name + ' ' + this.currentTime.toFixed(2) + ' rs' + this.readyState + ' ns' + this.networkState))
        }
        return started
      }
      window.__audioWatch = setInterval(() => {
        const seen = row.querySelector('.q-audio-time').textContent + ' ' + row.querySelector('.q-audio-toggle').dataset.icon
        if (window.__audioSeen.at(-1) !== seen) window.__audioSeen.push(seen)
      }, 50)`)
    // a click of the driver is the learner's own: the web view lets sound
    // start only from one
    await clickSteady(session, '.k-pager__slide:not([aria-hidden="true"]) .q-audio-toggle')
    await waitFor(session, `return ${row}.querySelector('.q-audio-toggle').dataset.icon === 'replay' || (${toasts}).includes('音频播放失败')`, { timeout: 20000 }).catch(() => {})
    const seen = await session.execute(`clearInterval(window.__audioWatch)
      return window.__audioSeen`)
    assert.equal(await session.execute(`return ${toasts}`), '', `the audio plays: ${seen.join(', ')}`)
    assert.ok(seen.includes('00:01 / 00:02 pause'), `its time moves: ${seen.join(', ')}`)
    // read the row itself: the 50 ms watch may not have noted its last text yet
    assert.equal(
      await session.execute(`const row = ${row}
        return row.querySelector('.q-audio-time').textContent + ' ' + row.querySelector('.q-audio-toggle').dataset.icon`),
      '00:00 / 00:02 replay',
    )

    // the video player: it starts by itself and its time moves
    await clickSteady(session, '.k-pager__slide:not([aria-hidden="true"]) .q-video-entry')
    const video = `document.querySelector('.video-popup__video')`
    await waitFor(session, `return (${video}?.currentTime ?? 0) > 0.5 || (${toasts}).includes('视频加载失败')`, { timeout: 15000 })
    assert.equal(await session.execute(`return ${toasts}`), '', 'the video plays')
    const shown = await session.execute(`return [document.querySelector('.video-popup__time')?.textContent, ${video}.videoWidth]`)
    assert.match(shown[0], /^00:0[0-2] \/ 00:02$/)
    assert.equal(shown[1], 96)
    await session.execute(`document.querySelector('.video-popup__back').click()`)
    await waitFor(session, `return !document.querySelector('.video-popup')`)

    const media = stack.requests().filter((r) => r.path.startsWith('/media/')).map((r) => r.path)
    assert.ok(media.includes('/media/question-audio.wav') && media.includes('/media/question-video.webm'), media.join(','))
  } finally {
    await closeWindow(session, binary)
  }
})
