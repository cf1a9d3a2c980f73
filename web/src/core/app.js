import { createRouter, createBrowserHistory, installRouter, platform, parseAddress } from '../framework/index.js'
import { setRichResourceRule } from '../framework/sanitize.js'
import { startAppEvents } from '../framework/app.js'
import { PAGE_TABLE, START_ROUTE, TAB_BAR, pageLoaders } from './pageTable.js'
import { applyLayoutValues, globalData } from './config/layout.js'
import { applyStoredNightMode } from './nightMode.js'
import { richResourceAddress } from './config/images.js'

// The app record: its events, and the app-wide values pages read.
export const appRecord = {
  globalData,
  onLaunch() {
    applyLayoutValues()
    applyStoredNightMode()
  },
  onPageNotFound({ path }) {
    platform.warn('[pages] no page at', path)
  },
  onError(error) {
    platform.warn('[app]', error)
  },
  onUnhandledRejection({ reason }) {
    platform.warn('[app] unhandled rejection', reason)
  },
}

// `modules`: the page components that exist (main.js finds them), each a
// dynamic import, so each page is its own chunk loaded when first opened.
export function createAppRouter({ history = createBrowserHistory(), modules }) {
  const router = createRouter({
    pages: PAGE_TABLE,
    loaders: pageLoaders(modules),
    notFoundRoute: START_ROUTE,
    history,
    onError: (error) => platform.warn('[pages]', error),
    onPageNotFound: (info) => appRecord.onPageNotFound(info),
  })
  installRouter(router)
  return router
}

// App launch: the rule for what rich text may load, the app's events
// (layout values on launch), then the first page, or the page that the
// address names.
export function launchApp(router, { win = globalThis.window } = {}) {
  setRichResourceRule((address) => richResourceAddress(address))
  const { route, query } = parseAddress(router.initialAddress?.() || '/')
  startAppEvents(appRecord, { win, launchOptions: { path: route, query } })
  router.start()
  // answers an earlier run could not send leave now; the journal is loaded
  // apart from the entry script
  import('./journal/index.js').then(({ startJournal }) => startJournal()).catch((error) => platform.warn('[journal]', error))
  return router
}

export { TAB_BAR }
