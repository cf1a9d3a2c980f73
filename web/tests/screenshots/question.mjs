#!/usr/bin/env node
// Screenshots of the question card from its fixture, at 964 and 492 px wide,
// in the study modes' looks (night, reading, text size 3), in Debian's Chromium.
// Usage: node web/tests/screenshots/question.mjs [output folder]
import { join } from 'node:path'
import { startShots } from './session.mjs'

const { outDir, port, browser, close } = await startShots('kavio-question-shots')

const scenes = [
  ['unanswered', 'scene=unanswered'],
  ['wrong', 'scene=wrong'],
  ['wrong-folded-open', 'scene=wrong', true],
  ['multi-missed', 'scene=multi'],
  ['multi-selecting', 'scene=selecting'],
  ['reading', 'scene=unanswered&reading=1'],
  ['night', 'scene=wrong&night=1'],
  ['night-btest', 'scene=btestAnswered&night=1'],
  ['font-3', 'scene=multi&font=3'],
  ['btest', 'scene=btest'],
  ['text', 'scene=text'],
  ['text-answered', 'scene=textAnswered'],
]
try {
  for (const width of [964, 492]) {
    const page = await browser.newPage()
    await page.setViewportSize({ width, height: 900 })
    for (const [name, search, unfold] of scenes) {
      const wide = width >= 960 ? '&wide=1' : ''
      await page.goto(`http://127.0.0.1:${port}/tests/fixtures/question/index.html?${search}${wide}`)
      await page.waitForSelector('.q-card')
      if (unfold) await page.click('.q-fold-head')
      await page.waitForTimeout(200)
      const file = join(outDir, `${name}-${width}.png`)
      await page.screenshot({ path: file, fullPage: false })
      console.log(file)
    }
    await page.close()
  }
} finally {
  await close()
}
