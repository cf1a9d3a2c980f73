// The journal's store: one IndexedDB database per signed-in account (its
// layout in ./schema.js). Every change that must land whole (an answer with
// its question and schedule, an import) is one transaction; an answer's
// reads nothing, so that it commits as soon as its two writes have landed.
//
// createJournalStore({ openDb, channel }) gives one store: `openDb(account)`
// opens an account's database, `channel` (a BroadcastChannel, or null) is
// how pages of the same client tell each other they wrote. What it holds
// (the opened databases, the schedules in memory) lives in the store.
import { commitWrites } from '../../framework/platform/database.js'
import { JOURNAL_STORES } from './schema.js'
import { endOfDay, isDueToday } from './rules/days.js'
import { emptyTally, FORECAST_DAYS, figuresOf, forecastBounds, tallyAnswer, timeZone } from './rules/figures.js'
import { mergePlan } from './rules/transfer.js'
import { REFUSED, WAITING } from './rules/outbox.js'

// The scheduler could not work out an answer's schedule (a question in a
// state it does not know, say): nothing of that answer was written.
export class ScheduleFailed extends Error {
  constructor(cause) {
    super(`the review schedule could not be worked out: ${cause?.message ?? cause}`, { cause })
    this.name = 'ScheduleFailed'
  }
}

const OUTBOX_FIELDS = ['outbox', 'params', 'reason', 'told']
// An answer row without what only the outbox needs.
function withoutOutbox(row) {
  const answer = { ...row }
  for (const name of OUTBOX_FIELDS) delete answer[name]
  return answer
}

// ---- the statistics' tally ----

// The figures' tally (rules/figures.js) of every answer up to seq `upTo`,
// kept as one row of the questions store under a key no question can have
// (an array): it goes with the journal, and whatever removes answers takes
// them out of it in the same transaction (freeing room; the outbox removes
// only rows that are no answer). An answer's transaction does not touch it:
// the figures fold in what was written since and keep the tally further
// on, and an import into a journal whose tally is up to date folds in what
// it adds.
const TALLY_ID = Object.freeze(['tally'])
// answers read per request: requests of one transaction go out together
const BATCH = 5000

const usableTally = (row, zone) => (row && row.zone === zone && row.days instanceof Map && row.chapters instanceof Map ? row : null)

// The last answer's seq (0 when there is none).
const lastSeq = async (answers) => (await answers.openKeyCursor(null, 'prev'))?.key ?? 0

// Every answer with seq in (after, last], handed to `each` batch by batch
// (in no set order).
async function eachAnswer(answers, after, last, each) {
  const reads = []
  for (let from = after; from < last; from += BATCH) {
    reads.push(answers.getAll(IDBKeyRange.bound(from, Math.min(from + BATCH, last), true, false)).then((rows) => rows.forEach(each)))
  }
  await Promise.all(reads)
}

// The tally row as kept; null when there is none or it was counted in
// another time zone (its days would be shifted).
async function heldTally(questions, last) {
  const row = usableTally(await questions.get(TALLY_ID), timeZone())
  return row && row.upTo <= last ? row : null
}

// Keeps `next` unless another page changed the tally since `stamp` was read.
async function keepTally(db, stamp, next) {
  const tx = db.transaction('questions', 'readwrite')
  const current = await tx.store.get(TALLY_ID)
  if ((current?.stamp ?? 0) === stamp) tx.store.put({ ...next, id: TALLY_ID, stamp: stamp + 1 })
  await tx.done
}

export function createJournalStore({ openDb, channel = null }) {
  const opened = new Map()
  function journalDb(account) {
    if (!opened.has(account)) opened.set(account, openDb(account))
    return opened.get(account)
  }

  // ---- the schedules, held in memory ----

  // Every schedule of an account, read once: an answer's new schedule follows
  // from the one before, and reading that inside the answer's transaction
  // would hold the commit for one more round trip to the database. Another
  // page of the same client (a second tab) says when it wrote, and the copy
  // here is read afresh.
  const schedules = new Map()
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

  // An answer with its question's copy, its new schedule when `schedule`
  // gives one, and, when `send` is given, those service parameters waiting in
  // the outbox: one transaction, nothing read in it, all of it or nothing.
  // The schedule is worked out before the transaction opens, so that a
  // scheduler that throws leaves nothing behind.
  async function writeAnswer(account, { answer, question, schedule, send }) {
    const [db, held] = await Promise.all([journalDb(account), schedulesOf(account)])
    let card
    try {
      card = nextSchedule(held, question.id, schedule) ?? held.get(question.id)
    } catch (error) {
      throw new ScheduleFailed(error)
    }
    const written = commitWrites(db, JOURNAL_STORES, (store) => {
      store('answers').put(send ? { ...answer, outbox: WAITING, params: send } : answer)
      store('questions').put(card ? { ...question, card } : question)
    })
    await settled(account, written)
  }

  // A review's verdict: the schedule only (the review sends nothing and keeps
  // no answer the service would need).
  async function writeReview(account, questionId, schedule) {
    const [db, held] = await Promise.all([journalDb(account), schedulesOf(account)])
    const card = nextSchedule(held, questionId, schedule)
    if (!card) return
    const tx = db.transaction('questions', 'readwrite')
    const change = tx.store.get(questionId).then((row) => tx.store.put({ ...(row ?? { id: questionId }), card }))
    await settled(account, Promise.all([change, tx.done]))
  }

  // The answers in the outbox as its rules read them, in the order given,
  // through the index that holds only those.
  async function outboxEntries(account) {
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
  const dropFromOutbox = (account, seq) => changeAnswers(account, [seq], leaveOutbox)
  const forgetRefusals = (account, seqs) => changeAnswers(account, seqs, leaveOutbox)
  const refuseInOutbox = (account, seq, reason) => changeAnswers(account, [seq], (row) => ({ ...withoutOutbox(row), outbox: REFUSED, reason, told: false }))

  // The rows of the questions due before today ends, through the due index
  // (isDueToday tells which of them are due already).
  async function dueRows(account, now) {
    return (await journalDb(account)).getAllFromIndex('questions', 'due', IDBKeyRange.upperBound(endOfDay(now), true))
  }
  // Home's count, from the schedules in memory (read here first, they are
  // ready when the learner's first answer needs them).
  async function countDue(account, now) {
    let count = 0
    for (const card of (await schedulesOf(account)).values()) if (isDueToday(card, now)) count += 1
    return count
  }

  // ---- the statistics' tally ----

  // The statistics page's figures: the tally with the answers written since
  // it was kept, and the forecast counted on the due index (no schedule is
  // read).
  async function journalFigures(account, now) {
    const db = await journalDb(account)
    const tx = db.transaction(JOURNAL_STORES)
    const answers = tx.objectStore('answers')
    const questions = tx.objectStore('questions')
    const bounds = forecastBounds(now)
    const due = questions.index('due')
    const dayRange = (i) => (i === 0 ? IDBKeyRange.upperBound(bounds[1], true) : IDBKeyRange.bound(bounds[i], bounds[i + 1], false, true))
    const forecast = Promise.all(Array.from({ length: FORECAST_DAYS }, (_, i) => due.count(dayRange(i))))
    const [last, stamp] = await Promise.all([lastSeq(answers), questions.get(TALLY_ID).then((row) => row?.stamp ?? 0)])
    const held = await heldTally(questions, last)
    const tally = held ?? { ...emptyTally(), upTo: 0 }
    await eachAnswer(answers, tally.upTo, last, (row) => tallyAnswer(tally, row))
    const figures = figuresOf(tally, await forecast, now)
    await tx.done
    if (!held || last > held.upTo) {
      keepTally(db, stamp, { ...tally, upTo: last, zone: timeZone() }).catch(() => {
        // the figures stand; the next look folds the same answers again
      })
    }
    return figures
  }

  // ---- the journal's size, and freeing room ----

  // How much the journal holds: answers, those waiting in the outbox, and an
  // approximate size in bytes (the browser's estimate of what this client
  // stores when it gives one, else the rows' size worked out from a sample).
  async function journalSize(account, { estimate = globalThis.navigator?.storage?.estimate?.bind(globalThis.navigator.storage) } = {}) {
    const db = await journalDb(account)
    const tx = db.transaction(JOURNAL_STORES)
    const answers = tx.objectStore('answers')
    const questions = tx.objectStore('questions')
    const [count, waiting, questionCount, tally, sampled, sampledQuestions] = await Promise.all([
      answers.count(),
      answers.index('outbox').count(),
      questions.count(),
      questions.count(TALLY_ID),
      answers.getAll(null, 100),
      questions.getAll(IDBKeyRange.upperBound([], true), 100),
    ])
    await tx.done
    const questionRows = questionCount - tally
    const given = estimate ? await estimate().catch(() => null) : null
    const bytesOf = (rows, total) => (rows.length ? Math.round((new TextEncoder().encode(JSON.stringify(rows)).length / rows.length) * total) : 0)
    const bytes = Number.isFinite(given?.usage) ? given.usage : bytesOf(sampled, count) + bytesOf(sampledQuestions, questionRows)
    return { answers: count, waiting, questions: questionRows, bytes, estimated: Number.isFinite(given?.usage) }
  }

  // Frees room: removes the answers given before `before` that the service
  // has taken; one still waiting in the outbox (or refused and not yet told)
  // always stays. `everything` also removes every question's copy and
  // schedule. One transaction; the tally loses what goes. The number of
  // answers removed.
  async function freeRoom(account, { before = Infinity, everything = false } = {}) {
    const db = await journalDb(account)
    const tx = db.transaction(JOURNAL_STORES, 'readwrite')
    const answers = tx.objectStore('answers')
    const questions = tx.objectStore('questions')
    const last = await lastSeq(answers)
    const held = await heldTally(questions, last)
    const stamp = (await questions.get(TALLY_ID))?.stamp ?? 0
    const kept = (row) => row.outbox !== undefined || !(row.at < before)
    const gone = []
    await eachAnswer(answers, 0, last, (row) => kept(row) || gone.push(row))
    const writes = []
    if (everything) {
      const staying = await answers.index('outbox').getAll()
      writes.push(answers.clear(), questions.clear())
      // the same seq: the outbox sends in that order
      for (const row of staying) writes.push(answers.put(row))
    } else {
      for (const row of gone) {
        writes.push(answers.delete(row.seq))
        if (held && row.seq <= held.upTo) tallyAnswer(held, row, -1)
      }
      if (held) writes.push(questions.put({ ...held, stamp: stamp + 1 }))
      else writes.push(questions.delete(TALLY_ID))
    }
    await Promise.all([...writes, tx.done])
    if (everything) {
      schedules.delete(account)
      tellOthers(account)
    }
    return gone.length
  }

  // The journal as its file holds it: answers, question copies and schedules
  // apart.
  async function journalContents(account) {
    const db = await journalDb(account)
    const tx = db.transaction(JOURNAL_STORES)
    const [rows, held] = await Promise.all([tx.objectStore('answers').getAll(), tx.objectStore('questions').getAll(), tx.done])
    // what the outbox needs is this machine's business
    const answers = rows.filter((row) => row.question_id !== null).map(withoutOutbox)
    // the tally row has neither a copy nor a schedule
    const questions = held.filter((row) => row.record).map(({ card: _card, ...copy }) => copy)
    const cards = held.filter((row) => row.card).map((row) => row.card)
    return { answers, questions, cards }
  }

  // Merges a read journal file in one transaction: all of it or nothing.
  async function mergeJournal(account, journal) {
    const db = await journalDb(account)
    const tx = db.transaction(JOURNAL_STORES, 'readwrite')
    const answers = tx.objectStore('answers')
    const questions = tx.objectStore('questions')
    const keys = new Set()
    const last = await lastSeq(answers)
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
    const added = plan.answers.map((a) => answers.add(withoutOutbox(a)))
    const writes = [...changed.values()].map((row) => questions.put(row))
    // a tally up to date takes what is added, in the same transaction
    const tally = (await heldTally(questions, Infinity)) ?? (last === 0 ? { ...emptyTally(), upTo: 0, zone: timeZone(), stamp: 0 } : null)
    if (tally && tally.upTo === last && added.length > 0) {
      for (const answer of plan.answers) tallyAnswer(tally, answer)
      writes.push(questions.put({ ...tally, id: TALLY_ID, upTo: (await Promise.all(added)).reduce((a, b) => Math.max(a, b)), stamp: tally.stamp + 1 }))
    }
    await Promise.all([...added, ...writes, tx.done])
    schedules.delete(account)
    tellOthers(account)
    return plan
  }

  return {
    journalDb,
    writeAnswer,
    writeReview,
    outboxEntries,
    dropFromOutbox,
    forgetRefusals,
    refuseInOutbox,
    dueRows,
    countDue,
    journalFigures,
    journalSize,
    freeRoom,
    journalContents,
    mergeJournal,
  }
}
