import { reactive, markRaw, computed } from 'vue'
import { decodeQuery } from './query.js'
import { createMemoryHistory } from './history.js'

// Page addresses: "/pages/home/index?x=1". The route is the part before "?"
// with exactly one leading "/".
export function parseAddress(address) {
  const text = String(address ?? '').trim()
  const at = text.indexOf('?')
  const path = at >= 0 ? text.slice(0, at) : text
  const rawQuery = at >= 0 ? text.slice(at + 1) : ''
  const route = `/${path.replace(/^\/+/, '')}`.replace(/\/+$/, '') || '/'
  return { route, query: decodeQuery(rawQuery), rawQuery }
}

// a page whose row sets no bar colours gets the platform's dark bar
const DEFAULT_NAV = { navBg: 'var(--k-nav-default-bg)', navColor: 'var(--k-nav-default-text)' }

// The page stack. `pages` is the page table (rows with `route` and display
// settings, the first row being the first page); `loaders` maps a route to a
// function giving its component (usually a dynamic import). A route is open-
// able only when it has both. Every change of the stack goes through the five
// navigation operations, which keep `history` (the address fragment) in step.
export function createRouter({
  pages = [],
  loaders = {},
  notFoundRoute = '/pages/start/index',
  history = createMemoryHistory(),
  loadingDelay = 200,
  errorDelay = 60000,
  onError = (error) => console.warn('[router]', error),
  onPageNotFound = () => {},
} = {}) {
  const table = new Map(pages.map((row) => [row.route, row]))
  const firstRoute = pages[0]?.route ?? ''
  const state = reactive({ stack: [], tabs: {}, blank: false })
  let nextId = 1

  const top = () => state.stack[state.stack.length - 1] ?? null
  const opens = (route) => table.has(route) && typeof loaders[route] === 'function'

  function resolve(address) {
    const parsed = parseAddress(address)
    if (parsed.route === '/' && firstRoute) parsed.route = firstRoute
    if (!opens(parsed.route)) return null
    const row = table.get(parsed.route)
    return {
      ...parsed,
      row,
      isTab: Number.isInteger(row.tabIndex),
      fullPath: parsed.rawQuery ? `${parsed.route}?${parsed.rawQuery}` : parsed.route,
    }
  }

  function callEvent(entry, name, ...args) {
    const vm = entry?.instance
    if (!vm || typeof vm[name] !== 'function') return undefined
    try {
      return vm[name](...args)
    } catch (error) {
      onError(error)
      return undefined
    }
  }

  function startLoad(entry) {
    clearTimeout(entry.timers.slow)
    clearTimeout(entry.timers.error)
    entry.status = 'loading'
    entry.timers.slow = setTimeout(() => {
      if (entry.status === 'loading') entry.status = 'slow'
    }, loadingDelay)
    entry.timers.error = setTimeout(() => {
      if (entry.status !== 'ready') entry.status = 'error'
    }, errorDelay)
    Promise.resolve()
      .then(() => loaders[entry.route]())
      .then((module) => {
        if (entry.closed) return
        entry.component = markRaw(module?.default ?? module)
        entry.status = 'ready'
        clearTimeout(entry.timers.slow)
        clearTimeout(entry.timers.error)
      })
      .catch((error) => {
        clearTimeout(entry.timers.slow)
        clearTimeout(entry.timers.error)
        entry.status = 'error'
        onError(error)
      })
  }

  function makeEntry(target) {
    const { row } = target
    const entry = reactive({
      id: nextId++,
      route: target.route,
      query: target.query,
      fullPath: target.fullPath,
      isTab: target.isTab,
      custom: row.navigationStyle === 'custom',
      title: row.title ?? '',
      navBg: row.navBg ?? DEFAULT_NAV.navBg,
      navColor: row.navColor ?? DEFAULT_NAV.navColor,
      background: row.background ?? '',
      pullDown: Boolean(row.pullDown),
      noScroll: Boolean(row.noScroll),
      scrollBar: row.scrollBar !== false,
      status: 'loading',
      component: null,
      instance: null,
      visible: false,
      closed: false,
      refreshing: false,
      timers: markRaw({}),
    })
    entry.attach = (vm) => {
      entry.instance = vm
      callEvent(entry, 'onLoad', { ...entry.query })
      if (entry.visible) callEvent(entry, 'onShow')
    }
    entry.ready = () => callEvent(entry, 'onReady')
    startLoad(entry)
    return entry
  }

  function show(entry) {
    if (entry.visible) return
    entry.visible = true
    callEvent(entry, 'onShow')
  }

  function hide(entry) {
    if (!entry?.visible) return
    entry.visible = false
    callEvent(entry, 'onHide')
  }

  function close(entry) {
    entry.visible = false
    entry.closed = true
    clearTimeout(entry.timers.slow)
    clearTimeout(entry.timers.error)
    callEvent(entry, 'onUnload')
    if (state.tabs[entry.route] === entry) delete state.tabs[entry.route]
  }

  const ok = (op) => Promise.resolve({ errMsg: `${op}:ok` })
  const fail = (op, reason) => {
    onError(`${op}:fail ${reason}`)
    return Promise.reject({ errMsg: `${op}:fail ${reason}` })
  }

  // An address that no page answers goes to the start page instead.
  function notFound(op, address) {
    onPageNotFound({ path: parseAddress(address).route, query: parseAddress(address).query })
    const fallback = resolve(notFoundRoute)
    if (!fallback) {
      if (state.stack.length === 0) state.blank = true
      return fail(op, `page "${address}" is not found`)
    }
    return state.stack.length ? redirectTo({ url: notFoundRoute }) : reLaunch({ url: notFoundRoute })
  }

  function navigateTo({ url } = {}) {
    const target = resolve(url)
    if (!target) return notFound('navigateTo', url)
    if (target.isTab) return fail('navigateTo', 'can not navigateTo a tabbar page')
    hide(top())
    const entry = makeEntry(target)
    state.stack.push(entry)
    show(entry)
    history.push(entry.fullPath)
    return ok('navigateTo')
  }

  function redirectTo({ url } = {}) {
    const target = resolve(url)
    if (!target) return notFound('redirectTo', url)
    if (target.isTab) return fail('redirectTo', 'can not redirectTo a tabbar page')
    const current = state.stack.pop()
    if (current) {
      // tab pages stay alive once opened
      if (current.isTab) hide(current)
      else close(current)
    }
    const entry = makeEntry(target)
    state.stack.push(entry)
    show(entry)
    history.replace(entry.fullPath)
    return ok('redirectTo')
  }

  function closeEverything() {
    while (state.stack.length) close(state.stack.pop())
    for (const entry of Object.values(state.tabs)) close(entry)
    state.tabs = {}
  }

  function openFresh(target, recordHistory) {
    const entry = makeEntry(target)
    if (entry.isTab) state.tabs[entry.route] = entry
    state.stack.push(entry)
    state.blank = false
    show(entry)
    recordHistory(entry.fullPath)
  }

  function reLaunch({ url } = {}) {
    const target = resolve(url)
    if (!target) return notFound('reLaunch', url)
    closeEverything()
    openFresh(target, (address) => history.back(Infinity, address))
    return ok('reLaunch')
  }

  function switchTab({ url } = {}) {
    const target = resolve(String(url ?? '').split('?')[0])
    if (!target) return notFound('switchTab', url)
    if (!target.isTab) return fail('switchTab', 'can not switch to a page that is not a tab')
    while (state.stack.length && !state.stack[state.stack.length - 1].isTab) close(state.stack.pop())
    const current = top()
    let entry = state.tabs[target.route]
    if (current && current !== entry) hide(current)
    if (!entry) {
      entry = makeEntry(target)
      state.tabs[target.route] = entry
    }
    state.stack.splice(0, state.stack.length, entry)
    show(entry)
    history.back(Infinity, entry.route)
    return ok('switchTab')
  }

  function popPages(delta) {
    const steps = Math.min(Math.max(1, Number(delta) || 1), state.stack.length - 1)
    for (let i = 0; i < steps; i += 1) close(state.stack.pop())
    show(top())
    return steps
  }

  function navigateBack({ delta = 1 } = {}) {
    if (state.stack.length <= 1) return fail('navigateBack', 'cannot navigate back at first page')
    const steps = popPages(delta)
    history.back(steps, top().fullPath)
    return ok('navigateBack')
  }

  // The back arrow of the navigation bar: the page may keep itself open.
  function backPressed() {
    if (callEvent(top(), 'onBackPress', { from: 'navigateBack' }) === true) return Promise.resolve({ errMsg: 'navigateBack:cancel' })
    return navigateBack()
  }

  // The window's own back already moved the address; follow it.
  history.listen((address) => {
    if (state.stack.length > 1) {
      if (callEvent(top(), 'onBackPress', { from: 'backbutton' }) === true) {
        history.push(top().fullPath)
        return
      }
      popPages(1)
      if (top().fullPath !== address) history.replace(top().fullPath)
      return
    }
    const target = resolve(address || '/')
    if (!target) {
      notFound('reLaunch', address)
      return
    }
    if (top() && top().fullPath === target.fullPath) return
    closeEverything()
    openFresh(target, (path) => history.replace(path))
  })

  function start() {
    const address = history.current() || '/'
    if (!resolve(address)) {
      if (!resolve(notFoundRoute)) {
        state.blank = true
        onPageNotFound({ path: parseAddress(address).route, query: parseAddress(address).query })
        return
      }
      onPageNotFound({ path: parseAddress(address).route, query: parseAddress(address).query })
      openFresh(resolve(notFoundRoute), (path) => history.replace(path))
      return
    }
    openFresh(resolve(address), (path) => history.replace(path))
  }

  const alive = computed(() => {
    const list = [...state.stack]
    for (const entry of Object.values(state.tabs)) if (!list.includes(entry)) list.push(entry)
    return list.sort((a, b) => a.id - b.id)
  })

  return {
    state,
    alive,
    table,
    top,
    resolve,
    opens,
    navigateTo,
    redirectTo,
    reLaunch,
    switchTab,
    navigateBack,
    backPressed,
    start,
    initialAddress: () => history.current(),
    retry: (entry) => startLoad(entry),
    pageEvent: callEvent,
    resize(size) {
      for (const entry of alive.value) callEvent(entry, 'onResize', { size })
    },
    getCurrentPages() {
      return state.stack.map((entry) => ({
        route: entry.route.replace(/^\//, ''),
        options: { ...entry.query },
        fullPath: entry.fullPath,
        $vm: entry.instance,
      }))
    },
  }
}
