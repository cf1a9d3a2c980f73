// The page framework's public surface: the page model, the navigation
// operations of the running app's page stack, and the platform facilities.
export { definePage, defineSharedComponent, completeUserInfoEvent, shareCurrentPage, PAGE_EVENTS } from './page.js'
export { createRouter, parseAddress } from './router.js'
export { createBrowserHistory, createMemoryHistory, hashToAddress } from './history.js'
export { platform, overlayState } from './platform/index.js'
export { sanitizeHtml } from './sanitize.js'
export { startAppEvents, APP_EVENTS } from './app.js'
export { $on, $once, $off, $emit } from './events.js'

let activeRouter = null

export function installRouter(router) {
  activeRouter = router
}

function withRouter(op, run) {
  if (!activeRouter) return Promise.reject({ errMsg: `${op}:fail no page stack` })
  return run(activeRouter)
}

export const navigateTo = (options) => withRouter('navigateTo', (r) => r.navigateTo(options))
export const redirectTo = (options) => withRouter('redirectTo', (r) => r.redirectTo(options))
export const reLaunch = (options) => withRouter('reLaunch', (r) => r.reLaunch(options))
export const switchTab = (options) => withRouter('switchTab', (r) => r.switchTab(options))
export const navigateBack = (options) => withRouter('navigateBack', (r) => r.navigateBack(options))

export function getCurrentPages() {
  return activeRouter ? activeRouter.getCurrentPages() : []
}

function topEntry() {
  return activeRouter?.top() ?? null
}

export function setNavigationBarTitle({ title = '' } = {}) {
  const entry = topEntry()
  if (entry) entry.title = String(title)
  return Promise.resolve({ errMsg: 'setNavigationBarTitle:ok' })
}

export function setNavigationBarColor({ frontColor, backgroundColor } = {}) {
  const entry = topEntry()
  if (entry) {
    if (frontColor) entry.navColor = frontColor
    if (backgroundColor) entry.navBg = backgroundColor
  }
  return Promise.resolve({ errMsg: 'setNavigationBarColor:ok' })
}

export function startPullDownRefresh() {
  const entry = topEntry()
  if (entry?.pullDown && !entry.refreshing) {
    entry.refreshing = true
    activeRouter.pageEvent(entry, 'onPullDownRefresh')
  }
  return Promise.resolve({ errMsg: 'startPullDownRefresh:ok' })
}

export function stopPullDownRefresh() {
  const entry = topEntry()
  if (entry) entry.refreshing = false
}

// Scrolls the top page's own scroll area.
export function pageScrollTo({ scrollTop = 0, duration = 300 } = {}) {
  const entry = topEntry()
  entry?.scrollTo?.(Number(scrollTop) || 0, duration)
  return Promise.resolve({ errMsg: 'pageScrollTo:ok' })
}
