#!/usr/bin/env node
// Screenshots of the study panels from their fixture, at 964 and 492 px wide,
// by day and by night, in Debian's Chromium.
// Usage: node web/tests/screenshots/study.mjs [output folder]
import { join } from 'node:path'
import { startShots } from './session.mjs'

const { outDir, port, browser, close } = await startShots('kavio-study-shots')
const panels = ['settings', 'video', 'preview', 'dialog', 'expand', 'qr', 'share', 'keys', 'draft']
try {
  for (const width of [964, 492]) {
    const page = await browser.newPage()
    await page.setViewportSize({ width, height: 900 })
    for (const panel of panels) {
      for (const night of [false, true]) {
        await page.goto(`http://127.0.0.1:${port}/tests/fixtures/study/index.html?panel=${panel}${night ? '&night=1' : ''}`)
        await page.waitForSelector('.k-popup')
        await page.waitForTimeout(300)
        const file = join(outDir, `${panel}${night ? '-night' : ''}-${width}.png`)
        await page.screenshot({ path: file })
        console.log(file)
      }
    }
    await page.close()
  }
} finally {
  await close()
}
