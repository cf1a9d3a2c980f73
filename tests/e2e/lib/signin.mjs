// Steps of the sign-in scenarios shared by the browser suites: the simulated
// phone of the stand-in service, and how a suite sees that the client went
// to the home tab.
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'

export const LOGIN_HASH = '#/pages/login/index?url=%2Fpages%2Fhome%2Findex'
export const HOME_ROUTE = '/pages/home/index'

// The QR image address names its token: <service>/qr/<token>.svg.
export function tokenOfQrImage(src) {
  const match = /\/qr\/([0-9a-f]{32})\.svg/.exec(String(src ?? ''))
  if (!match) throw new Error(`not a QR image address of the stand-in: ${src}`)
  return match[1]
}

// The phone opens the code's address (the scan) ...
export async function phoneScans(serviceOrigin, token) {
  const res = await fetch(`${serviceOrigin}/m/qr_login?token=${token}`)
  if (!res.ok) throw new Error(`scan refused: ${res.status} ${await res.text()}`)
}

// ... and confirms with one of its numbers (13800000002 owns two accounts).
export async function phoneConfirms(serviceOrigin, token, phone = '13800000001') {
  const res = await fetch(`${serviceOrigin}/m/qr_login/confirm`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ token, phone }).toString(),
  })
  if (!res.ok) throw new Error(`confirm refused: ${res.status} ${await res.text()}`)
}

// Makes every QR code of the stand-in out of date, as if its lifetime had
// passed (the service has no switch for a shorter lifetime).
export function expireQrCodes(serviceDataDir) {
  execFileSync('sqlite3', [join(serviceDataDir, 'kavio-service.db'), 'UPDATE qr_logins SET expires_at = 0;'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  })
}

export const isSignedInSid = (sid) => typeof sid === 'string' && /^\d*s/.test(sid)

// Collects what the client's page stack reports, so a suite can tell that
// the client asked for the home tab also while the home page is not part of
// the build yet (the stack then reports the address it could not open).
export function watchConsole(page) {
  const lines = []
  page.on('console', (message) => lines.push(message.text()))
  return lines
}

// Resolves once the client switched to the home tab: its address is the
// home page's, or the stack reported that it has no page there.
export async function waitForHomeTab(page, lines, timeout = 15000) {
  const end = Date.now() + timeout
  while (Date.now() < end) {
    const hash = await page.evaluate(() => location.hash)
    if (hash.startsWith(`#${HOME_ROUTE}`)) return 'home page'
    if (lines.some((line) => line.includes(`no page at ${HOME_ROUTE}`))) return 'home address asked for'
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
  throw new Error(`the client did not switch to the home tab; address ${await page.evaluate(() => location.hash)}`)
}
