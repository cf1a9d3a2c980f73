// Debian's Chromium driven by playwright-core, with a stand-in of the desktop
// host's bridge so the client runs as it does inside the window.
import { createRequire } from 'node:module'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { repoRoot } from './paths.mjs'

// playwright-core is one of the web client's packages: resolve it from
// web/node_modules, which lies on no lookup path of this folder.
const { chromium } = createRequire(join(repoRoot, 'web', 'package.json'))('playwright-core')

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// A fresh profile per launch, so every scenario starts like a new install.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'kavio-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KAVIO_CHROMIUM ?? '/usr/bin/chromium',
    args: FLAGS,
    headless: true,
    viewport: { width: 964, height: 900 },
    locale: 'zh-CN',
  })
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

// The bridge as the host injects it: get_encrypted_key answers the build's
// key; open_external_url records the address instead of opening a browser.
function bridgeStandIn(key) {
  const opened = []
  const invoke = (cmd, args) => {
    if (cmd === 'get_encrypted_key') return Promise.resolve(key)
    if (cmd === 'open_external_url') {
      const url = args && args.url
      if (typeof url !== 'string') return Promise.reject('invalid args `url` for command `open_external_url`')
      if (!url.startsWith('http://') && !url.startsWith('https://')) {
        return Promise.reject('only http and https urls can be opened')
      }
      opened.push(url)
      return Promise.resolve(null)
    }
    return Promise.reject(`command ${cmd} not found`)
  }
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: Object.freeze({ invoke }) })
  Object.defineProperty(window, '__SHELL__', { value: Object.freeze({ core: Object.freeze({ invoke }) }) })
  Object.defineProperty(window, '__KAVIO_OPENED_URLS__', { value: opened })
}

// Opens the client at `hash` (e.g. "#/pages/mine/index") in a new page.
// `storage` seeds localStorage (values as the client stores them) first.
export async function openClient(context, stack, key, { hash = '', storage = null } = {}) {
  const page = await context.newPage()
  await page.addInitScript(bridgeStandIn, key)
  if (storage) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('__kavio_seeded')) return
      sessionStorage.setItem('__kavio_seeded', '1')
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v)
    }, storage)
  }
  await page.goto(`${stack.webOrigin}/index.html${hash}`)
  return page
}
