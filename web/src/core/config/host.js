// Where the page runs (the desktop host, a development server or a plain
// browser) and the host's command function. Nothing here reads the window
// until asked.
import { platform } from '../../framework/platform/index.js'

// The page's window, or undefined outside a browser.
export const pageWindow = () => (typeof window !== 'undefined' ? window : undefined)

// Where the page runs: `location` gives hostname and protocol, `globals` the
// window (for the bridge objects).
export function detectHost({ hostname = '', protocol = '' } = {}, globals = {}) {
  const isLocalDevHost = hostname === 'localhost' || hostname === '127.0.0.1' || /^192\.168\.\d+\.\d+$/.test(hostname)
  const isDesktopHost = hostname === 'shell.localhost' || protocol === 'shell:' || globals.__SHELL__ !== undefined || globals.__SHELL_INTERNALS__ !== undefined
  return { isDesktopHost, isLocalDevHost }
}

// The host's command function, or null outside the desktop host.
export function getHostInvoke(win = pageWindow()) {
  if (!win) return null
  const candidates = [win.__SHELL__?.core?.invoke, win.__SHELL__?.shell?.invoke, win.__SHELL_INTERNALS__?.invoke]
  const found = candidates.find((fn) => typeof fn === 'function')
  return found ?? null
}

// Opens an address outside the client: the user's browser inside the host,
// a new window elsewhere.
export async function openExternalUrl(url, { getInvoke = () => getHostInvoke(), openWindow = platform.openWindow } = {}) {
  const address = String(url ?? '').trim()
  if (!address) return false
  const invoke = getInvoke()
  if (invoke) {
    await invoke('open_external_url', { url: address })
    return true
  }
  openWindow(address)
  return true
}

// The desktop's about dialog, from the host; false where there is none (a
// browser, an older host), so the caller can do what it did before.
export async function showAbout({ getInvoke = () => getHostInvoke() } = {}) {
  const invoke = getInvoke()
  if (!invoke) return false
  return invoke('show_about').then(
    () => true,
    () => false,
  )
}
