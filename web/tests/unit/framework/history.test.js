import { describe, expect, it, vi } from 'vitest'
import { createBrowserHistory, hashToAddress } from '../../../src/framework/history.js'
import { $emit, $on, $once } from '../../../src/framework/events.js'

// A window whose history keeps a list of fragments and delivers "popstate"
// asynchronously, as browsers do.
function fakeWindow(initial) {
  const entries = [initial]
  let index = 0
  const handlers = []
  const win = {
    location: {
      get hash() {
        return entries[index]
      },
    },
    addEventListener: (type, fn) => type === 'popstate' && handlers.push(fn),
    history: {
      pushState: vi.fn((state, title, hash) => {
        entries.splice(index + 1)
        entries.push(hash)
        index += 1
      }),
      replaceState: vi.fn((state, title, hash) => {
        entries[index] = hash
      }),
      go: vi.fn((delta) => {
        index = Math.max(0, index + delta)
        queueMicrotask(() => handlers.forEach((fn) => fn()))
      }),
    },
    entries,
    userBack() {
      index -= 1
      handlers.forEach((fn) => fn())
    },
  }
  return win
}

describe('browser history adapter', () => {
  it.each([
    ['', ''],
    ['#', ''],
    ['#/', ''],
    ['#/pages/a/index?x=1', '/pages/a/index?x=1'],
    ['#pages/a/index', '/pages/a/index'],
  ])('reads %j as %j', (hash, address) => {
    expect(hashToAddress(hash)).toBe(address)
  })

  it('undoes its own pushes on back and then writes the address', async () => {
    const win = fakeWindow('#/pages/start/index')
    const history = createBrowserHistory(win)
    const heard = vi.fn()
    history.listen(heard)
    history.push('/pages/a/index')
    history.push('/pages/b/index')
    history.back(Infinity, '/pages/home/index')
    expect(win.history.go).toHaveBeenCalledWith(-2)
    await Promise.resolve()
    expect(history.current()).toBe('/pages/home/index')
    expect(heard).not.toHaveBeenCalled()
    history.back(1, '/pages/mine/index')
    expect(win.history.go).toHaveBeenCalledTimes(1)
    expect(history.current()).toBe('/pages/mine/index')
  })

  it("reports the window's own back to the listener", () => {
    const win = fakeWindow('#/pages/start/index')
    const history = createBrowserHistory(win)
    const heard = vi.fn()
    history.listen(heard)
    history.push('/pages/a/index?x=1')
    win.userBack()
    expect(heard).toHaveBeenCalledWith('/pages/start/index')
  })
})

describe('event channel', () => {
  it('delivers to every listener, once-listeners only once', () => {
    const seen = []
    const off = $on('picked', (n) => seen.push(`a${n}`))
    $once('picked', (n) => seen.push(`b${n}`))
    $emit('picked', 1)
    $emit('picked', 2)
    off()
    $emit('picked', 3)
    expect(seen).toEqual(['a1', 'b1', 'a2'])
  })
})

describe('a web view that refuses pushState', () => {
  it('falls back to fragment navigation and swallows its popstate', () => {
    const handlers = []
    let hash = '#/pages/start/index'
    const win = {
      location: {
        get hash() {
          return hash
        },
        set hash(value) {
          hash = value
          handlers.forEach((fn) => fn())
        },
        replace(value) {
          hash = value
          handlers.forEach((fn) => fn())
        },
      },
      addEventListener: (type, fn) => handlers.push(fn),
      history: {
        pushState: () => {
          throw new Error('SecurityError')
        },
        replaceState: () => {
          throw new Error('SecurityError')
        },
        go: () => {},
      },
    }
    const history = createBrowserHistory(win)
    const heard = vi.fn()
    history.listen(heard)
    history.push('/pages/a/index')
    history.replace('/pages/b/index')
    expect(history.current()).toBe('/pages/b/index')
    expect(heard).not.toHaveBeenCalled()
  })
})
