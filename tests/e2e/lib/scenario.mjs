// Pieces every browser scenario uses: a fresh Chromium profile per scenario,
// the page on top of the stack, the client's stored values, and screenshots
// at both ends of the window's width range when KAVIO_SHOTS names a folder.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { launchBrowser } from './browser.mjs'

export const SHOTS = process.env.KAVIO_SHOTS || ''

// `run(context, browser)`: the browser also hands over the content policy's
// refusals a scenario provokes on purpose (takePolicyViolations).
export async function withBrowser(run) {
  const browser = await launchBrowser()
  try {
    await run(browser.context, browser)
  } finally {
    await browser.close()
  }
}

// The page the stack shows; the pages below it stay mounted but hidden.
export const visiblePage = (page) => page.locator('.k-page:visible')

// A value as the client stored it (JSON-encoded), or null.
export const stored = (page, name) =>
  page.evaluate((k) => {
    const raw = localStorage.getItem(k)
    return raw === null ? null : JSON.parse(raw)
  }, name)

export async function shoot(page, name) {
  if (!SHOTS) return
  mkdirSync(SHOTS, { recursive: true })
  for (const width of [964, 492]) {
    await page.setViewportSize({ width, height: 900 })
    await page.waitForTimeout(250)
    await page.screenshot({ path: join(SHOTS, `${name}-${width}.png`) })
  }
  await page.setViewportSize({ width: 964, height: 900 })
}
