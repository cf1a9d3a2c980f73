// The real window against the stand-in service: a fresh web view profile,
// the service on a free port, and a driver whose windows forward to it. The
// window runs its own relay on the fixed port, so the stack starts none and
// waits until no other suite holds that port.
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDriver, removeProfile } from './webdriver.mjs'
import { RELAY_PORT, startStack } from './stack.mjs'
import { waitForFreePort } from './ports.mjs'

// Everything the window keeps about a user (web view data, caches, its own
// place and zoom) inside one throw-away folder.
export function windowEnv(profile, serviceOrigin) {
  return {
    XDG_DATA_HOME: join(profile, 'data'),
    XDG_CACHE_HOME: join(profile, 'cache'),
    XDG_STATE_HOME: join(profile, 'state'),
    KAVIO_PROXY_TARGET: serviceOrigin,
  }
}

export async function startWindowStack(name) {
  await waitForFreePort(RELAY_PORT, { timeout: 300000 })
  const profile = mkdtempSync(join(tmpdir(), `kavio-window-${name}-`))
  const stack = await startStack({ relay: false })
  const driver = await startDriver({ env: windowEnv(profile, stack.serviceOrigin) })
  return {
    profile,
    stack,
    driver,
    async stop() {
      await driver.stop()
      await stack.stop()
      await removeProfile(profile)
    },
  }
}
