// Keeps the window's address fragment in step with the page stack, and turns
// the window's own back into a callback. Pages live in the fragment
// ("#/pages/home/index?x=1"); the document is always the same.

export function hashToAddress(hash) {
  const text = String(hash ?? '').replace(/^#/, '')
  if (!text || text === '/') return ''
  return text.startsWith('/') ? text : `/${text}`
}

export function createBrowserHistory(win = globalThis.window) {
  // pushes of ours that the window has not undone yet
  let depth = 0
  // work to do when a pop that we caused arrives
  const pendingPops = []
  let listener = null

  // Only the fragment changes, which every scheme allows; should the web view
  // still refuse, a plain fragment navigation does the same (its popstate is
  // ours and is swallowed).
  const write = (method, address) => {
    try {
      win.history[method]({ kavio: true }, '', `#${address}`)
    } catch {
      if (hashToAddress(win.location.hash) === address) return
      pendingPops.push(() => {})
      if (method === 'pushState') win.location.hash = `#${address}`
      else win.location.replace(`#${address}`)
    }
  }

  win.addEventListener('popstate', () => {
    if (pendingPops.length) {
      pendingPops.shift()()
      return
    }
    depth = Math.max(0, depth - 1)
    listener?.(hashToAddress(win.location.hash))
  })

  return {
    current: () => hashToAddress(win.location.hash),
    push(address) {
      write('pushState', address)
      depth += 1
    },
    replace(address) {
      write('replaceState', address)
    },
    // Undoes up to `steps` of our own pushes, then shows `address`.
    back(steps, address) {
      const undo = Math.min(steps, depth)
      if (undo <= 0) {
        write('replaceState', address)
        return
      }
      depth -= undo
      pendingPops.push(() => write('replaceState', address))
      win.history.go(-undo)
    },
    listen(callback) {
      listener = callback
    },
  }
}

// An in-memory stand-in with the same interface, for tests and for hosts
// without a window.
export function createMemoryHistory(initial = '') {
  const entries = [initial]
  let index = 0
  let listener = null
  return {
    entries,
    current: () => entries[index],
    push(address) {
      entries.splice(index + 1)
      entries.push(address)
      index += 1
    },
    replace(address) {
      entries[index] = address
    },
    back(steps, address) {
      index = Math.max(0, index - steps)
      entries.splice(index + 1)
      entries[index] = address
    },
    listen(callback) {
      listener = callback
    },
    // what the window's back button does
    userBack() {
      if (index === 0) return
      index -= 1
      listener?.(entries[index])
    },
  }
}
