// The journal's database: its layout, and the move from each older layout.
// One database per account; the platform only opens it (openDatabase) and
// knows nothing of what it holds.

export const JOURNAL_VERSION = 2
export const JOURNAL_STORES = Object.freeze(['answers', 'questions'])
export const journalDbName = (account) => `kavio-journal-${account}`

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
export function upgradeJournal(db, oldVersion, _newVersion, tx) {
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

// The opener of an account's journal over the platform's `openDatabase`.
export const journalOpener = (openDatabase) => (account) => openDatabase(journalDbName(account), JOURNAL_VERSION, upgradeJournal)
