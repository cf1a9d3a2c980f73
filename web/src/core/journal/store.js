// The journal's store: one IndexedDB database per signed-in account (see
// framework/platform/journalDb.js for its shape). Every change that must
// land whole (an answer with its question and schedule, an import) is one
// transaction.
import { openJournalDb, deleteJournalDb, JOURNAL_STORES } from '../../framework/platform/journalDb.js'
import { endOfDay, isDueToday } from './rules/days.js'
import { createFigures } from './rules/figures.js'
import { mergePlan } from './rules/transfer.js'
import { REFUSED } from './rules/outbox.js'

const opened = new Map()
const nameOf = (account) => `kavio-journal-${account}`

export function journalDb(account) {
  if (!opened.has(account)) opened.set(account, openJournalDb(nameOf(account)))
  return opened.get(account)
}

// An answer, its question's copy and (when `schedule` gives one) the new
// card, and the entry for the outbox when it waits there.
export async function writeAnswer(account, { answer, question, schedule, outbox }) {
  const db = await journalDb(account)
  const tx = db.transaction(JOURNAL_STORES, 'readwrite')
  // every write is asked for at once; the schedule follows its read
  const writes = [tx.objectStore('answers').put(answer), tx.objectStore('questions').put(question)]
  if (outbox) writes.push(tx.objectStore('outbox').add(outbox))
  if (schedule) {
    const cards = tx.objectStore('cards')
    writes.push(
      cards.get(question.id).then((held) => {
        const card = schedule(held)
        return card ? cards.put(card) : undefined
      }),
    )
  }
  await Promise.all([...writes, tx.done])
}

// A review's verdict: the schedule only (the review sends nothing and keeps
// no answer the service would need).
export async function writeReview(account, questionId, schedule) {
  const db = await journalDb(account)
  const tx = db.transaction('cards', 'readwrite')
  const card = schedule(await tx.store.get(questionId))
  if (card) await tx.store.put(card)
  await tx.done
}

export async function outboxEntries(account) {
  return (await journalDb(account)).getAll('outbox')
}
export async function dropFromOutbox(account, seq) {
  return (await journalDb(account)).delete('outbox', seq)
}
export async function refuseInOutbox(account, seq, reason) {
  const db = await journalDb(account)
  const tx = db.transaction('outbox', 'readwrite')
  const entry = await tx.store.get(seq)
  if (entry) await tx.store.put({ ...entry, state: REFUSED, reason, told: false })
  await tx.done
}
// Told refusals are of no further use.
export async function forgetRefusals(account, seqs) {
  const db = await journalDb(account)
  const tx = db.transaction('outbox', 'readwrite')
  await Promise.all([...seqs.map((seq) => tx.store.delete(seq)), tx.done])
}

// The cards due before today ends, through the due index (isDueToday
// tells which of them are due already).
export async function dueCards(account, now) {
  return (await journalDb(account)).getAllFromIndex('cards', 'due', IDBKeyRange.upperBound(endOfDay(now), true))
}
export async function countDue(account, now) {
  return (await dueCards(account, now)).filter((card) => isDueToday(card, now)).length
}
export async function questionCopies(account, ids) {
  const db = await journalDb(account)
  const tx = db.transaction('questions')
  const found = await Promise.all(ids.map((id) => tx.store.get(id)))
  await tx.done
  return found.filter(Boolean)
}

// The statistics page's figures: one cursor pass over the answers, one over
// the cards.
export async function journalFigures(account, now) {
  const db = await journalDb(account)
  const figures = createFigures(now)
  const tx = db.transaction(['answers', 'cards'])
  for (let cursor = await tx.objectStore('answers').openCursor(); cursor; cursor = await cursor.continue()) figures.addAnswer(cursor.value)
  for (let cursor = await tx.objectStore('cards').openCursor(); cursor; cursor = await cursor.continue()) figures.addCard(cursor.value)
  await tx.done
  return figures.result()
}

export async function journalContents(account) {
  const db = await journalDb(account)
  const tx = db.transaction(['answers', 'questions', 'cards'])
  const [answers, questions, cards] = await Promise.all([
    tx.objectStore('answers').getAll(),
    tx.objectStore('questions').getAll(),
    tx.objectStore('cards').getAll(),
    tx.done,
  ])
  return { answers, questions, cards }
}

// Merges a read journal file in one transaction: all of it or nothing.
export async function mergeJournal(account, journal) {
  const db = await journalDb(account)
  const tx = db.transaction(['answers', 'questions', 'cards'], 'readwrite')
  const answers = tx.objectStore('answers')
  const questions = tx.objectStore('questions')
  const cards = tx.objectStore('cards')
  const keys = new Set()
  for (let cursor = await answers.index('key').openKeyCursor(); cursor; cursor = await cursor.continue()) keys.add(cursor.key)
  const heldQuestions = new Map((await questions.getAll()).map((q) => [q.id, q]))
  const heldCards = new Map((await cards.getAll()).map((c) => [c.question_id, c]))
  const plan = mergePlan(journal, {
    hasAnswer: (key) => keys.has(key),
    questionOf: (id) => heldQuestions.get(id),
    cardOf: (id) => heldCards.get(id),
  })
  await Promise.all([
    ...plan.answers.map((a) => answers.add(a)),
    ...plan.questions.map((q) => questions.put(q)),
    ...plan.cards.map((c) => cards.put(c)),
    tx.done,
  ])
  return plan
}

export async function clearJournal(account) {
  const db = await opened.get(account)
  db?.close()
  opened.delete(account)
  await deleteJournalDb(nameOf(account))
}
