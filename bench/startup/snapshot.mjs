// A static copy of Kavio's first screen for the start-up bench: the client is
// started in Chromium against the stand-in service and the real relay (the
// browser suites' stack) with an empty profile, like every counted start of
// kavio; once the screen has settled (the sign-in page with its agreement
// dialog, no animation running, the network quiet) its markup is written
// without any script, next to the client's style sheets and pictures. The
// floor program shows that copy, so the bench can tell what WebKit needs for
// the screen itself from what Kavio's scripts, host and relay add.
//
//   node snapshot.mjs FOLDER        (KAVIO_BUILD names the build, as for the suites)
import { copyFileSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startStack } from '../../tests/e2e/lib/stack.mjs'
import { launchBrowser, openClient } from '../../tests/e2e/lib/browser.mjs'
import { ensureDist } from '../../tests/e2e/lib/web-client.mjs'

const folder = process.argv[2]
if (!folder) throw new Error('usage: node snapshot.mjs FOLDER')

const stack = await startStack()
const browser = await launchBrowser({ width: 964, height: 900 })
try {
  const page = await openClient(browser.context, stack)
  await page.waitForSelector('[role="dialog"]', { timeout: 30000 }).catch(() => {
    throw new Error("snapshot: the client's first screen showed no agreement dialog within 30 s")
  })
  await page.waitForLoadState('networkidle')
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'))
  const markup = await page.evaluate(() => {
    const copy = document.documentElement.cloneNode(true)
    for (const node of copy.querySelectorAll('script, link[rel="modulepreload"]')) node.remove()
    // style sheets and pictures of the client's own origin, by path
    for (const node of copy.querySelectorAll('[href], [src]')) {
      for (const name of ['href', 'src']) {
        const value = node.getAttribute(name)
        if (!value) continue
        const url = new URL(value, location.href)
        if (url.origin === location.origin) node.setAttribute(name, url.pathname)
      }
    }
    const call = document.createElement('script')
    call.src = '/floor-call.js'
    copy.querySelector('body').append(call)
    return `<!DOCTYPE html>\n${copy.outerHTML}`
  })
  mkdirSync(join(folder, 'assets'), { recursive: true })
  writeFileSync(join(folder, 'index.html'), markup)
  const assets = join(ensureDist(), 'assets')
  for (const name of readdirSync(assets)) if (!name.endsWith('.js')) copyFileSync(join(assets, name), join(folder, 'assets', name))
} finally {
  await browser.close()
  await stack.stop()
}
