// Synchronous key-value storage over the web view's localStorage. Values keep
// their type (text, number, boolean, record, list): each is stored as JSON, and
// a value written by something else that is not JSON reads back as its text.

function backend() {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

export function getStorageSync(key) {
  const store = backend()
  if (!store) return ''
  const raw = store.getItem(String(key))
  if (raw === null) return ''
  try {
    return JSON.parse(raw)
  } catch {
    return raw
  }
}

export function setStorageSync(key, value) {
  const store = backend()
  if (!store) throw new Error('setStorageSync:fail storage unavailable')
  // undefined has no JSON form; keep the key present but empty like a blank text
  store.setItem(String(key), JSON.stringify(value === undefined ? '' : value))
}

export function removeStorageSync(key) {
  backend()?.removeItem(String(key))
}

export function clearStorageSync() {
  backend()?.clear()
}
