// Whose journal: the signed-in account (a guest has none), known without
// the network once seen for this session id. With today's review count,
// which home shows without loading the scheduler.
import { platform } from '../../framework/platform/index.js'
import { getDeviceSid, isLogin, isSignedInSid, storageKey } from '../session.js'
import { fetchProfileDetail, getCachedUserInfo } from '../user.js'
import { isBlank } from '../values.js'
import { countDue } from './store.js'

const ACCOUNT_KEY = () => storageKey('journal_account_')
// the last one seen, for the life of the page
let seen = { sid: '', account: '' }

// The signed-in account the journal belongs to, known without the network
// once seen for this session id. Callers at the same moment (start-up's
// outbox and home's count) share one lookup: the service is asked once.
let lookup = null
export async function journalAccount() {
  if (!isLogin()) return null
  const sid = getDeviceSid()
  if (seen.sid === sid && seen.account) return seen.account
  const known = platform.getStorageSync(ACCOUNT_KEY())
  if (known && known.sid === sid && !isBlank(known.account)) {
    seen = { sid, account: known.account }
    return known.account
  }
  if (lookup?.sid !== sid) {
    const asked = { sid, account: lookUp(sid).finally(() => lookup === asked && (lookup = null)) }
    lookup = asked
  }
  return lookup.account
}

// The cached user (the mine page's) says who is signed in only while no
// other session has been seen: once the session changed (an expiry, a
// sign-out, another learner), it may still describe the one before, and
// answers kept under the wrong account would leave with the wrong session.
async function lookUp(sid) {
  const known = platform.getStorageSync(ACCOUNT_KEY())
  const cached = known && known.sid && known.sid !== sid ? {} : getCachedUserInfo()
  let uid = cached.uid ?? cached.id
  if (isBlank(uid)) {
    const result = await fetchProfileDetail()
    if (result.ok) uid = result.userInfo?.uid ?? result.userInfo?.id
  }
  if (isBlank(uid)) return null
  seen = { sid, account: String(uid) }
  platform.setStorageSync(ACCOUNT_KEY(), seen)
  return seen.account
}

// The account whose session is the stored one right now, known without
// waiting (null while it is being looked up, and for a guest).
export function sessionAccount() {
  const sid = getDeviceSid()
  return isSignedInSid(sid) && seen.sid === sid && seen.account ? seen.account : null
}

// The session id `account` may send with: the stored one, while it is that
// account's; else null.
export const sessionOf = (account) => (account && sessionAccount() === account ? getDeviceSid() : null)

// The account for work that can do without the journal: a lookup that
// fails (no network, no profile yet) means no journal this time, never an
// error for the page.
export const accountIfKnown = () => journalAccount().catch(() => null)

export async function dueCount() {
  const account = await accountIfKnown()
  return account ? countDue(account, platform.now()) : 0
}
