import { createRouter, createBrowserHistory, installRouter, platform, parseAddress } from '../framework/index.js'
import { startAppEvents } from '../framework/app.js'
import { PAGE_TABLE, START_ROUTE, TAB_BAR, pageLoaders } from './pageTable.js'
import { applyLayoutValues, globalData } from './config.js'

// The page components that exist; each becomes its own chunk, loaded when
// its page is first opened.
const pageModules = import.meta.glob('../pages/**/index.vue')

// The app record: its events, and the app-wide values pages read.
export const appRecord = {
  globalData,
  onLaunch() {
    applyLayoutValues()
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

export function createAppRouter({ history = createBrowserHistory(), modules = pageModules } = {}) {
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

// App launch: the app's events (layout values on launch), then the first
// page, or the page that the address names.
export function launchApp(router, { win = globalThis.window } = {}) {
  const { route, query } = parseAddress(router.initialAddress?.() || '/')
  startAppEvents(appRecord, { win, launchOptions: { path: route, query } })
  router.start()
  return router
}

export { TAB_BAR }
