// The study journal's embedded database: the web view's IndexedDB through
// `idb` (promises over the raw request events), one database per account.
// Kept out of the `platform` object so that the entry script does not carry
// it: only the journal imports this module, and pages load it on demand.
import { openDB, unwrap } from 'idb'

const VERSION = 2

// answers   every answer given, in the order given (`seq`); `key` names it
//           across machines, so an import adds none twice. An answer the
//           service has not taken yet carries `outbox` ('waiting', or
//           'refused' until the learner was told) and the call's `params`:
//           the `outbox` index lists exactly those, in order.
// questions one row per answered question: its copy as last shown
//           (`record`, `shown_at`, `context`) and, once it was answered
//           wrongly, its review schedule (`card`, listed by the `due` index)
//
// Version 1 kept the outbox and the schedules in stores of their own: an
// answer cost two more requests in its transaction.
function upgrade(db, oldVersion, _newVersion, tx) {
  if (oldVersion < 1) {
    const answers = db.createObjectStore('answers', { keyPath: 'seq', autoIncrement: true })
    answers.createIndex('key', 'key', { unique: true })
    db.createObjectStore('questions', { keyPath: 'id' })
  }
  if (oldVersion < 2) {
    tx.objectStore('answers').createIndex('outbox', 'outbox')
    tx.objectStore('questions').createIndex('due', 'card.due')
    // a fold that fails leaves version 1 as it was
    if (oldVersion >= 1) foldVersion1(db, tx).catch(() => tx.abort())
  }
}

async function foldVersion1(db, tx) {
  await foldOutbox(tx)
  await foldCards(tx)
  db.deleteObjectStore('outbox')
  db.deleteObjectStore('cards')
}

// Each entry of the outbox joins the answer written with it (same
// transaction, same time: the answer's key starts with that time). An entry
// whose answer cannot be found keeps its place as an answer row of its own,
// so that nothing waiting is lost.
async function foldOutbox(tx) {
  const answers = tx.objectStore('answers')
  const byKey = answers.index('key')
  const taken = new Set()
  for (const { seq, at, state, params, reason, told } of await tx.objectStore('outbox').getAll()) {
    const pending = { outbox: state, params, ...(reason === undefined ? {} : { reason, told: Boolean(told) }) }
    const sameTime = await byKey.getAll(IDBKeyRange.bound(`${at}:`, `${at}:\uffff`))
    const answer = sameTime.sort((a, b) => a.seq - b.seq).find((row) => !taken.has(row.seq))
    if (answer) {
      taken.add(answer.seq)
      await answers.put({ ...answer, ...pending })
    } else {
      await answers.add({ key: `${at}:outbox:${seq}`, at, question_id: null, answer: '', right: null, context: {}, ...pending })
    }
  }
}

// Each schedule joins its question's row (a schedule whose question has no
// copy gets a row of its own).
async function foldCards(tx) {
  const questions = tx.objectStore('questions')
  for (const card of await tx.objectStore('cards').getAll()) {
    const row = (await questions.get(card.question_id)) ?? { id: card.question_id }
    await questions.put({ ...row, card })
  }
}

export const openJournalDb = (name) => openDB(name, VERSION, { upgrade })

// The bare transaction under `idb`'s promises, for the one write that runs
// for every answer: resolves when it has committed, rejects when it did not
// (a full disk aborts it with a QuotaExceededError). A `write` that throws
// aborts it: all of it or nothing.
export function commitWrites(db, stores, write) {
  const tx = unwrap(db).transaction(stores, 'readwrite')
  const committed = new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve()
    tx.onerror = tx.onabort = () => reject(tx.error ?? new Error('journal write aborted'))
  })
  try {
    write((name) => tx.objectStore(name))
  } catch (error) {
    committed.catch(() => {})
    tx.abort()
    return Promise.reject(error)
  }
  return committed
}

// The write failed because the disk (or the browser's share of it) is full.
export const isQuotaError = (error) => error?.name === 'QuotaExceededError' || error?.cause?.name === 'QuotaExceededError'
export const JOURNAL_STORES = Object.freeze(['answers', 'questions'])
