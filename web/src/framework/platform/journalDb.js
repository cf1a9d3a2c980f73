// The study journal's embedded database: the web view's IndexedDB through
// `idb` (promises over the raw request events), one database per account.
// Kept out of the `platform` object so that the entry script does not carry
// it: only the journal imports this module, and pages load it on demand.
import { openDB, deleteDB } from 'idb'

const VERSION = 1

// answers   every answer given, in the order given (`seq`); `key` names it
//           across machines, so an import adds none twice
// questions one copy of each answered question, as it was shown
// outbox    answers the service has not taken yet, in order; refused ones
//           stay, marked, until the learner was told
// cards     the review schedule of each question once answered wrongly
function upgrade(db) {
  const answers = db.createObjectStore('answers', { keyPath: 'seq', autoIncrement: true })
  answers.createIndex('key', 'key', { unique: true })
  db.createObjectStore('questions', { keyPath: 'id' })
  db.createObjectStore('outbox', { keyPath: 'seq', autoIncrement: true })
  const cards = db.createObjectStore('cards', { keyPath: 'question_id' })
  cards.createIndex('due', 'due')
}

export const openJournalDb = (name) => openDB(name, VERSION, { upgrade })
export const deleteJournalDb = (name) => deleteDB(name)
export const JOURNAL_STORES = Object.freeze(['answers', 'questions', 'outbox', 'cards'])
