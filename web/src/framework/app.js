export const APP_EVENTS = ['onLaunch', 'onShow', 'onHide', 'onError', 'onPageNotFound', 'onUnhandledRejection', 'onThemeChange']

// Delivers the app events of an app record (onLaunch, onShow, onHide,
// onError, onUnhandledRejection, onThemeChange) from the window. Returns a
// function that stops listening. onPageNotFound comes from the page stack.
export function startAppEvents(record, { win = globalThis.window, launchOptions = {} } = {}) {
  const call = (name, arg) => {
    const handler = record?.[name]
    if (typeof handler !== 'function') return
    try {
      handler.call(record, arg)
    } catch (error) {
      if (name !== 'onError') call('onError', error)
      else console.warn('[app] onError failed', error)
    }
  }
  const stops = []
  const listen = (target, type, fn) => {
    target?.addEventListener?.(type, fn)
    stops.push(() => target?.removeEventListener?.(type, fn))
  }
  listen(win, 'error', (event) => call('onError', event.error ?? event.message))
  listen(win, 'unhandledrejection', (event) => call('onUnhandledRejection', { reason: event.reason, promise: event.promise }))
  listen(win?.document, 'visibilitychange', () => call(win.document.visibilityState === 'hidden' ? 'onHide' : 'onShow', launchOptions))
  const scheme = win?.matchMedia?.('(prefers-color-scheme: dark)')
  listen(scheme, 'change', (event) => call('onThemeChange', { theme: event.matches ? 'dark' : 'light' }))
  call('onLaunch', launchOptions)
  call('onShow', launchOptions)
  return () => stops.forEach((stop) => stop())
}
