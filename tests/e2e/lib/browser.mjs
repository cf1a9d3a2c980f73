// Chromium for the suites that run the whole offline system (see stack.mjs):
// a fresh profile per launch and the client opened with the bridge stand-in.
import { launchChromium, installBridge } from './web-client.mjs'
import { responseKey } from './stack.mjs'

// A fresh profile per launch, so every scenario starts like a new install.
export const launchBrowser = launchChromium

// Opens the client at `hash` (e.g. "#/pages/mine/index") in a new page.
// `storage` seeds localStorage (values as the client stores them) once,
// before the client's first script runs.
export async function openClient(context, stack, { hash = '', storage = null } = {}) {
  const page = await context.newPage()
  await page.addInitScript(installBridge, responseKey())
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
