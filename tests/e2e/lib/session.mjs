// A signed-in learner without going through the sign-in page: the test plays
// the client (device activation, QR code) and the phone (scan, confirm)
// against the stand-in service, then hands the session to the browser's
// storage the way the client keeps it.
import { createHash, randomBytes } from 'node:crypto'

// The check value of the device number is taken modulo this number, as the
// client and the service do.
const DEVICE_CHECK_MODULUS = 251

export function newDeviceSeed() {
  return randomBytes(16).toString('hex')
}

export function deviceNumber(seed) {
  const digest = createHash('md5').update(seed).digest('hex')
  let sum = 0
  for (const c of digest) sum += c.charCodeAt(0)
  return digest + (sum % DEVICE_CHECK_MODULUS).toString(16).padStart(2, '0')
}

// One form-encoded POST to the app API; the answer must be plain JSON.
export async function apiPost(serviceOrigin, path, params) {
  const response = await fetch(`${serviceOrigin}/api/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8', Country: '4' },
    body: new URLSearchParams({ code: 'kavio', pf: 'windows', an: '4.0', ...params }).toString(),
  })
  const text = await response.text()
  try {
    return JSON.parse(text)
  } catch {
    throw new Error(`${path}: not a JSON answer (${response.status}): ${text.slice(0, 120)}`)
  }
}

function expectOk(path, answer) {
  if (Number(answer.error_code) !== 0) throw new Error(`${path} refused: ${JSON.stringify(answer)}`)
  return answer
}

// Signs the demo learner (phone 13800000001) in on a new device.
// Gives { seed, dno, sid, storage } where `storage` seeds the browser.
export async function signedInSession(serviceOrigin, { phone = '13800000001' } = {}) {
  const seed = newDeviceSeed()
  const dno = deviceNumber(seed)
  const activated = expectOk('devices/active', await apiPost(serviceOrigin, 'devices/active', { dno }))
  const guestSid = String(activated.sid ?? '')
  if (!guestSid) throw new Error('devices/active gave no session id')

  const qr = expectOk('home_uni/scan_login_qrcode', await apiPost(serviceOrigin, 'home_uni/scan_login_qrcode', { dno, sid: guestSid, type: '4' }))
  const token = String(qr.scan_key ?? qr.token ?? '')
  if (!token) throw new Error(`no QR token in ${JSON.stringify(qr)}`)

  // the phone: opening the code's address is the scan, the form confirms
  const scan = await fetch(`${serviceOrigin}/m/qr_login?token=${token}`)
  if (!scan.ok) throw new Error(`QR scan refused: ${scan.status}`)
  const confirm = await fetch(`${serviceOrigin}/m/qr_login/confirm`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ token, phone }).toString(),
  })
  if (!confirm.ok) throw new Error(`QR confirm refused: ${confirm.status}`)

  const result = expectOk('home_uni/scan_login_result', await apiPost(serviceOrigin, 'home_uni/scan_login_result', { dno, sid: guestSid, scan_key: token, type: '4' }))
  const sid = String(result.sid ?? result.data?.sid ?? '')
  if (!/^\d*s/.test(sid)) throw new Error(`no signed-in session id in ${JSON.stringify(result)}`)
  return { seed, dno, sid, storage: clientStorage({ seed, sid }) }
}

// A guest (activated, not signed in) device.
export async function guestSession(serviceOrigin) {
  const seed = newDeviceSeed()
  const dno = deviceNumber(seed)
  const activated = expectOk('devices/active', await apiPost(serviceOrigin, 'devices/active', { dno }))
  const sid = String(activated.sid ?? '')
  return { seed, dno, sid, storage: clientStorage({ seed, sid }) }
}

// Storage entries as the client's storage facility writes them (JSON).
export function clientStorage({ seed, sid, extra = {} }) {
  const entries = { device_no_0: JSON.stringify(seed), protocol_accepted_0: JSON.stringify(1) }
  if (sid) entries.device_sid_0 = JSON.stringify(sid)
  for (const [key, value] of Object.entries(extra)) entries[key] = JSON.stringify(value)
  return entries
}
