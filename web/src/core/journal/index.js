// The client's one study journal (./journal.js), wired to this client:
// answers go through the practice API, the learner is told by a dialog and
// the line over every page, time is the platform's, and the session is the
// device's. Everything else imports the journal from here.
import { platform } from '../../framework/platform/index.js'
import { openDatabase } from '../../framework/platform/database.js'
import { sendAnswer } from '../api/practice.js'
import { showModal } from '../ui.js'
import { getDeviceSid, isLogin, isSignedInSid, onSessionChange, storageKey } from '../session.js'
import { fetchProfileDetail, getCachedUserInfo } from '../user.js'
import { createJournal } from './journal.js'
import { journalLine } from './line.js'
import { journalOpener } from './schema.js'

export { journalLine } from './line.js'
export { REFUSED_TITLE, UNWRITABLE_TEXTS, UNWRITABLE_TITLE } from './journal.js'

const ACCOUNT_KEY = () => storageKey('journal_account_')

// Other pages of the same client (a second tab) say when they wrote.
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('kavio-journal') : null
channel?.unref?.()

export const journal = createJournal({
  openDb: journalOpener(openDatabase),
  send: sendAnswer,
  notify: { modal: (title, text) => showModal(title, text, false), line: journalLine },
  clock: { now: () => platform.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (timer) => clearTimeout(timer) },
  session: {
    sid: getDeviceSid,
    isLogin,
    isSignedIn: isSignedInSid,
    onChange: onSessionChange,
    remembered: () => platform.getStorageSync(ACCOUNT_KEY()),
    remember: (seen) => platform.setStorageSync(ACCOUNT_KEY(), seen),
    cachedUser: getCachedUserInfo,
    fetchProfile: fetchProfileDetail,
  },
  channel,
  warn: (...args) => platform.warn(...args),
})

export const {
  keepAndSendAnswer,
  keepReview,
  flushOutbox,
  startJournal,
  dueQuestions,
  dueCount,
  journalFigures,
  exportJournal,
  importJournal,
  journalHolding,
  freeJournalRoom,
  journalAccount,
} = journal

// The journal's database, account by account, for tools and tests.
export const journalStore = journal.store
