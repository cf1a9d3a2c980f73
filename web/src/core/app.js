import { createRouter, createBrowserHistory, installRouter, platform } from '../framework/index.js'
import { PAGE_TABLE, START_ROUTE, TAB_BAR, pageLoaders } from './pageTable.js'
import { applyLayoutValues } from './config.js'

// The page components that exist; each becomes its own chunk, loaded when
// its page is first opened.
const pageModules = import.meta.glob('../pages/**/index.vue')

export function createAppRouter({ history = createBrowserHistory(), modules = pageModules } = {}) {
  const router = createRouter({
    pages: PAGE_TABLE,
    loaders: pageLoaders(modules),
    notFoundRoute: START_ROUTE,
    history,
    onError: (error) => platform.warn('[pages]', error),
    onPageNotFound: ({ path }) => platform.warn('[pages] no page at', path),
  })
  installRouter(router)
  return router
}

// App launch: layout values first, then the first page (or the page that the
// address names).
export function launchApp(router) {
  applyLayoutValues()
  router.start()
  return router
}

export { TAB_BAR }
