#!/usr/bin/env node
// Screenshots of the framework's bars and overlays from the test fixture, at
// 964 and 492 px wide, in Debian's Chromium.
// Usage: node web/tests/screenshots/framework.mjs [output folder]
import { join } from 'node:path'
import { startShots } from './session.mjs'

const { outDir, port, browser, close } = await startShots('kavio-framework-shots')

const scenes = [
  ['home-tab', null, '#/pages/home/index'],
  ['list-navbar', 'openList', '#/pages/home/index'],
  ['global-navbar', null, '#/pages/dark/index'],
  ['mine-tab', null, '#/pages/mine/index'],
  ['toast', 'toast', '#/pages/home/index'],
  ['text-toast', 'textToast', '#/pages/list/index'],
  ['loading', 'loading', '#/pages/home/index'],
  ['modal', 'modal', '#/pages/list/index'],
  ['edit-modal', 'editModal', '#/pages/list/index'],
  ['action-sheet', 'sheet', '#/pages/list/index'],
  ['loading-view', null, '#/pages/slow/index'],
  ['error-view', null, '#/pages/broken/index'],
]
try {
  for (const width of [964, 492]) {
    const page = await browser.newPage()
    await page.setViewportSize({ width, height: 760 })
    for (const [name, action, hash] of scenes) {
      await page.goto('about:blank')
      await page.goto(`http://127.0.0.1:${port}/tests/fixtures/framework/index.html${hash}`)
      await page.waitForFunction(() => document.querySelector('.k-page .k-page__body > *:not(.k-page__pull)'))
      if (action) await page.evaluate((a) => { window.__fixture[a]() }, action)
      await page.waitForTimeout(250)
      const file = join(outDir, `${name}-${width}.png`)
      await page.screenshot({ path: file })
      console.log(file)
    }
    await page.close()
  }
} finally {
  await close()
}
