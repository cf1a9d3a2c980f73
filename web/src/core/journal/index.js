// The study journal, acting side: keeps every answer of a signed-in learner
// (a guest's are not kept), sends answers through the outbox so that none
// is lost while the service cannot be reached, serves today's review and the
// statistics, and moves the journal in and out as a file. Its rules are in
// ./rules (pure); its store is ./store.js.
import { platform } from '../../framework/platform/index.js'
import { sendAnswer } from '../api/practice.js'
import { showModal } from '../ui.js'
import { accountIfKnown, journalAccount } from './account.js'
import { isLogin } from '../session.js'
import * as store from './store.js'
import { journalLine } from './line.js'
import { createOutboxSender, untoldRefusals, waitingEntries } from './rules/outbox.js'
import { dueToday, rescheduled } from './rules/due.js'
import { journalEntry, sequenceContext, verdictOf } from './rules/entry.js'
import { exportDocument, readJournalFile } from './rules/transfer.js'

export { journalLine } from './line.js'
export { journalAccount, dueCount } from './account.js'

const RETRY_MS = 4000
export const REFUSED_TITLE = '有答案未被接受'

// ---- the outbox ----

const senders = new Map()
let retryTimer = null

function senderFor(account) {
  if (!senders.has(account)) {
    senders.set(
      account,
      createOutboxSender({
        store: {
          list: () => store.outboxEntries(account),
          drop: (seq) => store.dropFromOutbox(account, seq),
          refuse: (seq, reason) => store.refuseInOutbox(account, seq, reason),
        },
        send: (params) => sendAnswer(params),
      }),
    )
  }
  return senders.get(account)
}

// Sends what waits, then shows what is left and tells of refusals once; while
// answers still wait, tries again a little later.
export async function flushOutbox(account) {
  if (!account) return
  await senderFor(account).flush()
  const entries = await store.outboxEntries(account)
  journalLine.waiting = waitingEntries(entries).length
  const refused = untoldRefusals(entries)
  if (refused.length > 0) {
    await store.forgetRefusals(
      account,
      refused.map((entry) => entry.seq),
    )
    const reasons = [...new Set(refused.map((entry) => entry.reason))].join('；')
    showModal(REFUSED_TITLE, `${refused.length} 个答案未被接受：${reasons}`, false)
  }
  clearTimeout(retryTimer)
  retryTimer = journalLine.waiting > 0 ? setTimeout(() => flushOutbox(account), RETRY_MS) : null
}

// At start-up: what waits from an earlier run leaves as soon as it can.
export async function startJournal() {
  const account = await accountIfKnown()
  if (account) await flushOutbox(account)
}

// ---- answers ----

// One answer given on a question page (the session's only answer path):
// kept with its question and schedule, then sent through the outbox. A
// guest's answer is sent as before and not kept.
export function keepAndSendAnswer(given) {
  // a guest's answer leaves at once, as every answer did before the journal
  if (!isLogin()) return sendAnswer(given.params)
  return keepAndSend(given)
}

async function keepAndSend({ kind, judged, question, answer, params, title }) {
  const account = await accountIfKnown()
  if (!account) return sendAnswer(params)
  const at = platform.now()
  const right = verdictOf(question, answer, judged)
  const entry = journalEntry({ question, answer, right, at, context: sequenceContext({ kind, title, params }) })
  // the page's parameters are reactive; the store keeps plain data
  const sent = JSON.parse(JSON.stringify(params))
  try {
    await store.writeAnswer(account, {
      ...entry,
      schedule: right === null ? null : (card) => rescheduled(card, question.id, right, at),
      send: sent,
    })
  } catch (error) {
    // a journal that cannot be written costs the answer nothing
    platform.warn('[journal] answer not kept', error)
    return sendAnswer(sent)
  }
  journalLine.waiting += 1
  return flushOutbox(account)
}

// A review's verdict: reschedules only; nothing is sent.
export async function keepReview(question, answer) {
  const account = await accountIfKnown()
  if (!account) return
  const at = platform.now()
  const right = verdictOf(question, answer, true)
  await store.writeReview(account, question.id, (card) => rescheduled(card, question.id, right, at))
}

// ---- today's review ----

// The journal's copies of today's due questions, in the order due.
export async function dueQuestions() {
  const account = await accountIfKnown()
  if (!account) return []
  const rows = new Map((await store.dueRows(account, platform.now())).filter((row) => row.record).map((row) => [row.id, row]))
  const cards = [...rows.values()].map((row) => row.card)
  return dueToday(cards, platform.now()).map((card) => rows.get(card.question_id))
}

// ---- export, import, clearing ----

export async function exportJournal() {
  const account = await journalAccount()
  if (!account) return null
  return exportDocument({ account, ...(await store.journalContents(account)), now: platform.now() })
}

// { ok, reason } or { ok, added, refused } for a file's text: the answers
// it added and the rows of the file left out.
export async function importJournal(text) {
  const account = await journalAccount()
  if (!account) return { ok: false, reason: '请先登录' }
  const read = readJournalFile(text, account, { now: platform.now() })
  if (!read.ok) return read
  const plan = await store.mergeJournal(account, read.journal)
  return { ok: true, added: plan.answers.length, refused: read.refused }
}

// What the journal holds (answers, those waiting, an approximate size).
export async function journalHolding() {
  const account = await journalAccount()
  return account ? store.journalSize(account) : null
}

// Frees room: the answers the service has taken that are older than
// `olderThanDays` (every one when it is not given, with the review
// schedules); what waits in the outbox stays. The number removed.
export async function freeJournalRoom({ olderThanDays } = {}) {
  const account = await journalAccount()
  if (!account) return 0
  if (olderThanDays === undefined) return store.freeRoom(account, { everything: true })
  return store.freeRoom(account, { before: platform.now() - olderThanDays * 86400000 })
}

export async function clearLocalJournal() {
  const account = await journalAccount()
  if (!account) return
  clearTimeout(retryTimer)
  senders.delete(account)
  await store.clearJournal(account)
  journalLine.waiting = 0
}
