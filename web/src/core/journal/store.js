// The journal's store: one IndexedDB database per signed-in account (see
// framework/platform/journalDb.js for its shape). Every change that must
// land whole (an answer with its question and schedule, an import) is one
// transaction; an answer's reads nothing, so that it commits as soon as its
// two writes have landed.
import { openJournalDb, deleteJournalDb, commitWrites, JOURNAL_STORES } from '../../framework/platform/journalDb.js'
import { endOfDay, isDueToday } from './rules/days.js'
import { createFigures } from './rules/figures.js'
import { mergePlan } from './rules/transfer.js'
import { REFUSED, WAITING } from './rules/outbox.js'

const opened = new Map()
const nameOf = (account) => `kavio-journal-${account}`

export function journalDb(account) {
  if (!opened.has(account)) opened.set(account, openJournalDb(nameOf(account)))
  return opened.get(account)
}

// ---- the schedules, held in memory ----

// Every schedule of an account, read once: an answer's new schedule follows
// from the one before, and reading that inside the answer's transaction
// would hold the commit for one more round trip to the database. Another
// page of the same client (a second tab) says when it wrote, and the copy
// here is read afresh.
const schedules = new Map()
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('kavio-journal') : null
channel?.unref?.()
channel?.addEventListener('message', (event) => schedules.delete(event.data))

function schedulesOf(account) {
  if (!schedules.has(account)) {
    const loading = journalDb(account)
      .then((db) => db.getAllFromIndex('questions', 'due'))
      .then((rows) => new Map(rows.map((row) => [row.id, row.card])))
    loading.catch(() => schedules.delete(account))
    schedules.set(account, loading)
  }
  return schedules.get(account)
}

// The new schedule of `questionId` from `schedule(held)`, noted in memory at
// once, so that an answer given before this one's transaction ends builds
// on it; null when the question needs none.
function nextSchedule(held, questionId, schedule) {
  const card = schedule ? schedule(held.get(questionId)) : null
  if (card) held.set(questionId, card)
  return card
}

// Other pages are told after the writer has gone on: telling them is no
// part of keeping the answer.
const tellOthers = (account) => setTimeout(() => channel?.postMessage(account), 0)

// A write's end; one that failed leaves the memory copy unsure, so it is
// read again.
async function settled(account, written) {
  try {
    await written
  } catch (error) {
    schedules.delete(account)
    throw error
  } finally {
    tellOthers(account)
  }
}

// ---- answers and the outbox ----

const OUTBOX_FIELDS = ['outbox', 'params', 'reason', 'told']
// An answer row without what only the outbox needs.
function withoutOutbox(row) {
  const answer = { ...row }
  for (const name of OUTBOX_FIELDS) delete answer[name]
  return answer
}

// An answer with its question's copy, its new schedule when `schedule`
// gives one, and, when `send` is given, those service parameters waiting in
// the outbox: one transaction, nothing read in it.
export async function writeAnswer(account, { answer, question, schedule, send }) {
  const [db, held] = await Promise.all([journalDb(account), schedulesOf(account)])
  const written = commitWrites(db, JOURNAL_STORES, (store) => {
    store('answers').put(send ? { ...answer, outbox: WAITING, params: send } : answer)
    // the scheduler works while the answer travels
    const card = nextSchedule(held, question.id, schedule) ?? held.get(question.id)
    store('questions').put(card ? { ...question, card } : question)
  })
  await settled(account, written)
}

// A review's verdict: the schedule only (the review sends nothing and keeps
// no answer the service would need).
export async function writeReview(account, questionId, schedule) {
  const [db, held] = await Promise.all([journalDb(account), schedulesOf(account)])
  const card = nextSchedule(held, questionId, schedule)
  if (!card) return
  const tx = db.transaction('questions', 'readwrite')
  const change = tx.store.get(questionId).then((row) => tx.store.put({ ...(row ?? { id: questionId }), card }))
  await settled(account, Promise.all([change, tx.done]))
}

// The answers in the outbox as its rules read them, in the order given,
// through the index that holds only those.
export async function outboxEntries(account) {
  const rows = await (await journalDb(account)).getAllFromIndex('answers', 'outbox')
  return rows
    .sort((a, b) => a.seq - b.seq)
    .map((row) => ({ seq: row.seq, at: row.at, state: row.outbox, params: row.params, reason: row.reason, told: row.told }))
}

// Rewrites the answers `seqs` by `change(row)`; a null change deletes one.
async function changeAnswers(account, seqs, change) {
  const db = await journalDb(account)
  const tx = db.transaction('answers', 'readwrite')
  const each = async (seq) => {
    const row = await tx.store.get(seq)
    if (!row) return
    const changed = change(row)
    await (changed ? tx.store.put(changed) : tx.store.delete(seq))
  }
  await Promise.all([...seqs.map(each), tx.done])
}

// An answer the service took, or a refusal the learner was told of, leaves
// the outbox; the answer stays (a row that was only waiting, with no answer
// of its own, goes).
const leaveOutbox = (row) => (row.question_id === null ? null : withoutOutbox(row))
export const dropFromOutbox = (account, seq) => changeAnswers(account, [seq], leaveOutbox)
export const forgetRefusals = (account, seqs) => changeAnswers(account, seqs, leaveOutbox)
export const refuseInOutbox = (account, seq, reason) =>
  changeAnswers(account, [seq], (row) => ({ ...withoutOutbox(row), outbox: REFUSED, reason, told: false }))

// The rows of the questions due before today ends, through the due index
// (isDueToday tells which of them are due already).
export async function dueRows(account, now) {
  return (await journalDb(account)).getAllFromIndex('questions', 'due', IDBKeyRange.upperBound(endOfDay(now), true))
}
// Home's count, from the schedules in memory (read here first, they are
// ready when the learner's first answer needs them).
export async function countDue(account, now) {
  let count = 0
  for (const card of (await schedulesOf(account)).values()) if (isDueToday(card, now)) count += 1
  return count
}

// The statistics page's figures: one cursor pass over the answers, and the
// schedules in memory.
export async function journalFigures(account, now) {
  const [db, held] = await Promise.all([journalDb(account), schedulesOf(account)])
  const figures = createFigures(now)
  const tx = db.transaction('answers')
  for (let cursor = await tx.store.openCursor(); cursor; cursor = await cursor.continue()) figures.addAnswer(cursor.value)
  await tx.done
  for (const card of held.values()) figures.addCard(card)
  return figures.result()
}

// The journal as its file holds it: answers, question copies and schedules
// apart.
export async function journalContents(account) {
  const db = await journalDb(account)
  const tx = db.transaction(JOURNAL_STORES)
  const [rows, held] = await Promise.all([tx.objectStore('answers').getAll(), tx.objectStore('questions').getAll(), tx.done])
  // what the outbox needs is this machine's business
  const answers = rows.filter((row) => row.question_id !== null).map(withoutOutbox)
  const questions = held.filter((row) => row.record).map(({ card: _card, ...copy }) => copy)
  const cards = held.filter((row) => row.card).map((row) => row.card)
  return { answers, questions, cards }
}

// Merges a read journal file in one transaction: all of it or nothing.
export async function mergeJournal(account, journal) {
  const db = await journalDb(account)
  const tx = db.transaction(JOURNAL_STORES, 'readwrite')
  const answers = tx.objectStore('answers')
  const questions = tx.objectStore('questions')
  const keys = new Set()
  for (let cursor = await answers.index('key').openKeyCursor(); cursor; cursor = await cursor.continue()) keys.add(cursor.key)
  const held = new Map((await questions.getAll()).map((row) => [row.id, row]))
  const plan = mergePlan(journal, {
    hasAnswer: (key) => keys.has(key),
    questionOf: (id) => (held.get(id)?.record ? held.get(id) : undefined),
    cardOf: (id) => held.get(id)?.card,
  })
  // a question's row takes the file's copy, its schedule, or both
  const changed = new Map()
  const rowOf = (id) => changed.get(id) ?? held.get(id) ?? { id }
  for (const { id, shown_at, record, context } of plan.questions) changed.set(id, { ...rowOf(id), id, shown_at, record, context })
  for (const card of plan.cards) changed.set(card.question_id, { ...rowOf(card.question_id), card })
  // a file never puts anything in the outbox: it could make this account
  // send what the learner never answered
  await Promise.all([...plan.answers.map((a) => answers.add(withoutOutbox(a))), ...[...changed.values()].map((row) => questions.put(row)), tx.done])
  schedules.delete(account)
  tellOthers(account)
  return plan
}

export async function clearJournal(account) {
  const db = await opened.get(account)
  db?.close()
  opened.delete(account)
  schedules.delete(account)
  await deleteJournalDb(nameOf(account))
}
