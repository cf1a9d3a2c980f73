// The web view's IndexedDB through `idb` (promises over the raw request
// events). Kept out of the `platform` object so that the entry script does
// not carry it: only the study journal imports this module, and pages load
// it on demand. What a database holds is its owner's business: this module
// opens one and runs a bare transaction, nothing more.
import { openDB, unwrap } from 'idb'

// Opens `name` at `version`; `upgrade(db, oldVersion, newVersion, tx)` runs
// when the database is older (idb's own upgrade callback).
export const openDatabase = (name, version, upgrade) => openDB(name, version, { upgrade })

// The bare transaction under `idb`'s promises, for a write that must commit
// as soon as its requests have landed: resolves when it has committed,
// rejects when it did not (a full disk aborts it with a QuotaExceededError).
// A `write` that throws aborts it: all of it or nothing.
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
