#!/usr/bin/env node
// Screenshots of the framework's bars and overlays from the test fixture, at
// 964 and 492 px wide, in Debian's Chromium.
// Usage: node web/tests/screenshots/framework.mjs [output folder]
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'
import { chromium } from 'playwright-core'

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
const outDir = resolve(process.argv[2] ?? join(tmpdir(), 'kavio-framework-shots'))
mkdirSync(outDir, { recursive: true })

const server = await createServer({ root: webRoot, configFile: join(webRoot, 'vite.config.js'), server: { port: 0, host: '127.0.0.1' }, logLevel: 'error' })
await server.listen()
const { port } = server.httpServer.address()
const profile = mkdtempSync(join(tmpdir(), 'kavio-chromium-'))
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
})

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
  await browser.close()
  await server.close()
  rmSync(profile, { recursive: true, force: true })
}
