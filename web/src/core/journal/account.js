// Whose journal: the signed-in account (a guest has none), known without
// the network once seen for this session id.
//
// createJournalAccounts(session) over the session the journal is handed:
// { sid(), isLogin(), isSignedIn(sid), remembered(), remember(seen),
// cachedUser(), fetchProfile() }. The last account seen and the lookup in
// flight live in what it gives.
import { isBlank } from '../values.js'

export function createJournalAccounts(session) {
  // the last one seen, for the life of the page
  let seen = { sid: '', account: '' }

  // The signed-in account the journal belongs to, known without the network
  // once seen for this session id. Callers at the same moment (start-up's
  // outbox and home's count) share one lookup: the service is asked once.
  let lookup = null
  async function journalAccount() {
    if (!session.isLogin()) return null
    const sid = session.sid()
    if (seen.sid === sid && seen.account) return seen.account
    const known = session.remembered()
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
    const known = session.remembered()
    const cached = known && known.sid && known.sid !== sid ? {} : session.cachedUser()
    let uid = cached.uid ?? cached.id
    if (isBlank(uid)) {
      const result = await session.fetchProfile()
      if (result.ok) uid = result.userInfo?.uid ?? result.userInfo?.id
    }
    if (isBlank(uid)) return null
    seen = { sid, account: String(uid) }
    session.remember(seen)
    return seen.account
  }

  // The account whose session is the stored one right now, known without
  // waiting (null while it is being looked up, and for a guest).
  function sessionAccount() {
    const sid = session.sid()
    return session.isSignedIn(sid) && seen.sid === sid && seen.account ? seen.account : null
  }

  return {
    journalAccount,
    sessionAccount,
    // The session id `account` may send with: the stored one, while it is
    // that account's; else null.
    sessionOf: (account) => (account && sessionAccount() === account ? session.sid() : null),
    // The account for work that can do without the journal: a lookup that
    // fails (no network, no profile yet) means no journal this time, never
    // an error for the page.
    accountIfKnown: () => journalAccount().catch(() => null),
  }
}
