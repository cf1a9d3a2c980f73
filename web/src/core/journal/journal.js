// The study journal, whole: keeps every answer of a signed-in learner (a
// guest's are not kept), sends answers through the outbox so that none is
// lost while the service cannot be reached, serves today's review and the
// statistics, and moves the journal in and out as a file. Its rules are in
// ./rules (pure), its database in ./schema.js and ./store.js.
//
// createJournal({ openDb, send, notify, clock, session, channel, warn })
// gives one journal; everything it holds (senders, the retry timer, the
// answers held in memory, the opened databases and schedules) is its own.
// What it is handed:
// - openDb(account): the account's database (schema.js's journalOpener);
// - send(params): one answer to the service, its envelope (with `fate`);
// - notify: { modal(title, text) } to tell the learner, and `line`, the
//   record the line over every page reads ({ waiting, signIn });
// - clock: { now(), setTimeout(fn, ms), clearTimeout(timer) };
// - session: { sid(), isLogin(), isSignedIn(sid), onChange(listener),
//   remembered(), remember(seen), cachedUser(), fetchProfile() };
// - channel: a BroadcastChannel to other pages of the client, or null;
// - warn(...): where what went wrong unseen is written.
import { isQuotaError } from '../../framework/platform/database.js'
import { FATE } from '../answerFate.js'
import { createJournalAccounts } from './account.js'
import { createJournalStore, ScheduleFailed } from './store.js'
import { createOutboxSender, untoldRefusals, waitingEntries, REFUSED, WAITING } from './rules/outbox.js'
import { dueToday, rescheduled } from './rules/due.js'
import { journalEntry, sequenceContext, verdictOf } from './rules/entry.js'
import { exportDocument, readJournalFile } from './rules/transfer.js'

const RETRY_MS = 4000
export const REFUSED_TITLE = '有答案未被接受'
export const UNWRITABLE_TITLE = '学习记录'
export const UNWRITABLE_TEXTS = Object.freeze({
  quota: '学习记录无法写入：磁盘空间不足。答案会先保存在内存中，请在设置中清理空间。',
  other: '学习记录无法写入。答案会先保存在内存中，稍后自动提交。',
})

export function createJournal({ openDb, send, notify, clock, session, channel = null, warn = () => {} }) {
  const store = createJournalStore({ openDb, channel })
  const { journalAccount, sessionAccount, sessionOf, accountIfKnown } = createJournalAccounts(session)
  const line = notify.line

  // ---- the outbox ----
  //
  // Each account has its own: the answers waiting in its journal and, when
  // the journal could not take one, those held in memory for the life of
  // the page. Its sender sends only with that account's session, and only
  // while it is the signed-in one; a sign-out stops it at once, and a
  // sign-in as the account sends what waits.

  const senders = new Map()
  let retryTimer = null

  // Answers held in memory, by owner: an account, or `sid:<id>` for a
  // signed-in session whose account could not be looked up yet (it joins
  // its account's once known).
  const inMemory = new Map()
  let heldCount = 0
  const heldOf = (owner) => inMemory.get(owner) ?? []
  function hold(owner, { at, params }) {
    if (!inMemory.has(owner)) inMemory.set(owner, [])
    heldCount += 1
    inMemory.get(owner).push({ held: heldCount, at, state: WAITING, params })
  }
  function release(owner, entry) {
    inMemory.set(
      owner,
      heldOf(owner).filter((held) => held !== entry),
    )
  }
  const sidOwner = (sid) => `sid:${sid}`
  // Answers kept before the session's account was known are that account's.
  function adoptHeldOfSession(account) {
    const sid = sessionOf(account)
    const orphans = sid ? heldOf(sidOwner(sid)) : []
    if (orphans.length === 0) return
    inMemory.delete(sidOwner(sid))
    inMemory.set(account, [...heldOf(account), ...orphans])
  }

  // A journal row whose answer the service took but whose leaving could not
  // be written stays out of every later pass: it must never leave twice.
  const taken = new Map()
  const takenOf = (account) => taken.get(account) ?? new Set()

  async function storedEntries(owner) {
    if (owner.startsWith('sid:')) return []
    try {
      const gone = takenOf(owner)
      return (await store.outboxEntries(owner)).filter((entry) => !gone.has(entry.seq))
    } catch (error) {
      // a journal that cannot be read still lets the answers in memory go
      warn('[journal] outbox not readable', error)
      return []
    }
  }
  const entriesOf = async (owner) => [...(await storedEntries(owner)), ...heldOf(owner)]

  function sessionFor(owner) {
    if (!owner.startsWith('sid:')) return sessionOf(owner)
    const sid = owner.slice(4)
    return session.sid() === sid && session.isSignedIn(sid) ? sid : null
  }

  function senderFor(owner) {
    if (!senders.has(owner)) {
      senders.set(
        owner,
        createOutboxSender({
          store: {
            list: () => entriesOf(owner),
            drop: async (entry) => {
              if (entry.held !== undefined) return release(owner, entry)
              try {
                await store.dropFromOutbox(owner, entry.seq)
              } catch (error) {
                warn('[journal] a sent answer could not leave the outbox', error)
                taken.set(owner, takenOf(owner).add(entry.seq))
              }
            },
            refuse: async (entry, reason) => {
              if (entry.held !== undefined) return Object.assign(entry, { state: REFUSED, reason, told: false })
              await store.refuseInOutbox(owner, entry.seq, reason)
            },
          },
          session: () => sessionFor(owner),
          // the answer goes with the session of its own account, whatever
          // its parameters were given under
          send: (params, sid) => send({ ...params, sid }),
        }),
      )
    }
    return senders.get(owner)
  }

  function showLine(waiting, signIn) {
    line.waiting = waiting
    line.signIn = waiting > 0 && signIn
  }

  // The owners whose answers go while this session is the signed-in one.
  function currentOwners() {
    const sid = session.sid()
    if (!session.isSignedIn(sid)) return []
    const account = sessionAccount()
    return [...(heldOf(sidOwner(sid)).length > 0 ? [sidOwner(sid)] : []), ...(account ? [account] : [])]
  }

  // Sends what waits, then shows what is left and tells of refusals once;
  // while answers still wait, tries again a little later. Only the owner of
  // the signed-in session sends, is shown and is told; an owner whose
  // session ended waiting for sign-in leaves the line saying so.
  async function flushOutbox(owner) {
    if (!owner) return
    if (!owner.startsWith('sid:')) adoptHeldOfSession(owner)
    const outcome = await senderFor(owner).flush()
    const current = currentOwners().includes(owner)
    if (!current) {
      // the session ended under this pass: its answers wait for its account
      if (outcome.wait === FATE.signin && !session.isLogin()) showLine(waitingEntries(await entriesOf(owner)).length, true)
      return
    }
    const entries = await entriesOf(owner)
    showLine(waitingEntries(entries).length, outcome.wait === FATE.signin)
    await tellRefusals(owner, untoldRefusals(entries))
    // answers waiting for a sign-in go when it comes: asking again with the
    // same session would only send the learner to the sign-in page again
    clock.clearTimeout(retryTimer)
    retryTimer = line.waiting > 0 && outcome.wait !== FATE.signin ? clock.setTimeout(flushCurrent, RETRY_MS) : null
  }

  async function flushCurrent() {
    for (const owner of currentOwners()) await flushOutbox(owner)
  }

  async function tellRefusals(owner, refused) {
    if (refused.length === 0) return
    for (const entry of refused) if (entry.held !== undefined) release(owner, entry)
    const stored = refused.filter((entry) => entry.held === undefined)
    try {
      if (stored.length > 0) {
        await store.forgetRefusals(
          owner,
          stored.map((entry) => entry.seq),
        )
      }
    } catch (error) {
      // told again next time rather than never
      warn('[journal] a refusal could not be marked as told', error)
    }
    const reasons = [...new Set(refused.map((entry) => entry.reason))].join('；')
    notify.modal(REFUSED_TITLE, `${refused.length} 个答案未被接受：${reasons}`)
  }

  // A change of session: whatever was being sent stops before its next
  // answer; the new session's account (looked up when new) sends its own.
  function sessionChanged(sid) {
    clock.clearTimeout(retryTimer)
    retryTimer = null
    for (const sender of senders.values()) sender.stop()
    if (!line.signIn || session.isSignedIn(sid)) showLine(0, false)
    if (session.isSignedIn(sid)) startJournal().catch((error) => warn('[journal]', error))
  }
  session.onChange(sessionChanged)

  // At start-up and at each sign-in: what waits from before leaves as soon
  // as it can.
  async function startJournal() {
    const sid = session.sid()
    if (heldOf(sidOwner(sid)).length > 0) await flushOutbox(sidOwner(sid))
    const account = await accountIfKnown()
    if (account && session.sid() === sid) await flushOutbox(account)
  }

  // ---- answers ----

  // One answer given on a question page (the session's only answer path):
  // kept with its question and schedule, then sent through the outbox. A
  // guest's answer is sent as before and not kept.
  function keepAndSendAnswer(given) {
    // a guest's answer leaves at once, as every answer did before the journal
    if (!session.isLogin()) return send(given.params)
    return keepAndSend(given)
  }

  // The journal could not be written: said once per page, with the reason.
  let toldUnwritable = false
  function tellUnwritable(error) {
    if (toldUnwritable) return
    toldUnwritable = true
    notify.modal(UNWRITABLE_TITLE, isQuotaError(error) ? UNWRITABLE_TEXTS.quota : UNWRITABLE_TEXTS.other)
  }

  async function keepAndSend({ kind, judged, question, answer, params, title }) {
    const sid = session.sid()
    const account = await accountIfKnown()
    const at = clock.now()
    // the page's parameters are reactive; the store keeps plain data
    const sent = JSON.parse(JSON.stringify(params))
    if (!account) {
      // no account to keep it under yet: it waits in memory for this session
      hold(sidOwner(sid), { at, params: sent })
      return flushOutbox(sidOwner(sid))
    }
    const right = verdictOf(question, answer, judged)
    const entry = journalEntry({ question, answer, right, at, context: sequenceContext({ kind, title, params }) })
    try {
      await store.writeAnswer(account, {
        ...entry,
        schedule: right === null ? null : (card) => rescheduled(card, question.id, right, at),
        send: sent,
      })
    } catch (error) {
      // nothing of it was written: it goes as if there were no journal, and
      // waits in memory while it cannot
      warn('[journal] answer not kept', error)
      if (!(error instanceof ScheduleFailed)) tellUnwritable(error)
      hold(account, { at, params: sent })
    }
    if (sessionAccount() === account) line.waiting += 1
    return flushOutbox(account)
  }

  // A review's verdict: reschedules only; nothing is sent.
  async function keepReview(question, answer) {
    const account = await accountIfKnown()
    if (!account) return
    const at = clock.now()
    const right = verdictOf(question, answer, true)
    await store.writeReview(account, question.id, (card) => rescheduled(card, question.id, right, at))
  }

  // ---- today's review ----

  // The journal's copies of today's due questions, in the order due.
  async function dueQuestions() {
    const account = await accountIfKnown()
    if (!account) return []
    const rows = new Map((await store.dueRows(account, clock.now())).filter((row) => row.record).map((row) => [row.id, row]))
    const cards = [...rows.values()].map((row) => row.card)
    return dueToday(cards, clock.now()).map((card) => rows.get(card.question_id))
  }

  // Home's count of today's review, from the schedules in memory.
  async function dueCount() {
    const account = await accountIfKnown()
    return account ? store.countDue(account, clock.now()) : 0
  }

  // ---- the statistics ----

  async function journalFigures() {
    const account = await accountIfKnown()
    return account ? store.journalFigures(account, clock.now()) : null
  }

  // ---- export, import, clearing ----

  async function exportJournal() {
    const account = await journalAccount()
    if (!account) return null
    return exportDocument({ account, ...(await store.journalContents(account)), now: clock.now() })
  }

  // { ok, reason } or { ok, added, refused } for a file's text: the answers
  // it added and the rows of the file left out.
  async function importJournal(text) {
    const account = await journalAccount()
    if (!account) return { ok: false, reason: '请先登录' }
    const read = readJournalFile(text, account, { now: clock.now() })
    if (!read.ok) return read
    const plan = await store.mergeJournal(account, read.journal)
    return { ok: true, added: plan.answers.length, refused: read.refused }
  }

  // What the journal holds (answers, those waiting, an approximate size).
  async function journalHolding() {
    const account = await journalAccount()
    return account ? store.journalSize(account) : null
  }

  // Frees room: the answers the service has taken that are older than
  // `olderThanDays` (every one when it is not given, with the review
  // schedules); what waits in the outbox stays. The number removed.
  async function freeJournalRoom({ olderThanDays } = {}) {
    const account = await journalAccount()
    if (!account) return 0
    if (olderThanDays === undefined) return store.freeRoom(account, { everything: true })
    return store.freeRoom(account, { before: clock.now() - olderThanDays * 86400000 })
  }

  return {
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
    // the journal's database, account by account (tools and tests)
    store,
  }
}
