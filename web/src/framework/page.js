import { nextTick } from 'vue'
import { PAGE_ENTRY } from './keys.js'
import { deepCopy, setByPath } from './setData.js'
import { platform } from './platform/index.js'

export const PAGE_EVENTS = [
  'onLoad',
  'onReady',
  'onShow',
  'onHide',
  'onUnload',
  'onPullDownRefresh',
  'onReachBottom',
  'onShareAppMessage',
  'onShareTimeline',
  'onPageScroll',
  'onTabItemTap',
  'onResize',
  'onBackPress',
]

// Vue options that a record may carry alongside its data and handlers.
const VUE_OPTIONS = ['name', 'components', 'computed', 'watch', 'directives', 'emits', 'props', 'inheritAttrs']

function setData(patch, callback) {
  let addsTopField = false
  for (const [path, value] of Object.entries(patch || {})) {
    if (setByPath(this.$data, path, value)) addsTopField = true
  }
  // a field the template did not know at its first draw is not tracked yet
  if (addsTopField) this.$forceUpdate()
  const done = nextTick()
  if (typeof callback === 'function') done.then(() => callback.call(this))
  return done
}

const EMPTY_USER_INFO = { rawData: '', signature: '', encryptedData: '', iv: '', userInfo: {} }

// Gives the tap event a detail with the user-information fields, empty unless
// the tap itself carries them.
export function completeUserInfoEvent(event) {
  const base = event && typeof event === 'object' ? event : {}
  const own = base.detail && typeof base.detail === 'object' ? base.detail : {}
  const detail = { ...own }
  for (const [key, empty] of Object.entries(EMPTY_USER_INFO)) {
    if (detail[key] === undefined || detail[key] === null || detail[key] === '') detail[key] = deepCopy(empty)
  }
  base.detail = detail
  return base
}

function wrapUserInfoHandler(fn) {
  return function userInfoHandler(event, ...rest) {
    return fn.call(this, completeUserInfoEvent(event), ...rest)
  }
}

// The address to share: the web view's location, else the page's full path,
// else "/" + route with its non-empty options, else "/".
export function sharedAddress(entry, location = globalThis.location) {
  if (location?.href) return location.href
  if (entry?.fullPath) return entry.fullPath
  if (entry?.route) {
    const pairs = Object.entries(entry.query || {}).filter(([, v]) => v !== undefined && v !== null && v !== '')
    const route = `/${String(entry.route).replace(/^\/+/, '')}`
    return pairs.length ? `${route}?${pairs.map(([k, v]) => `${k}=${v}`).join('&')}` : route
  }
  return '/'
}

export async function shareCurrentPage(entry) {
  const address = sharedAddress(entry)
  if (!platform.hasClipboard()) {
    platform.showToast({ title: `分享内容已复制：${address}`, icon: 'none', duration: 2500 })
    return address
  }
  try {
    await platform.setClipboardData(address)
    platform.showToast({ title: '当前平台已复制分享链接', icon: 'none' })
  } catch {
    platform.showToast({ title: '当前平台暂不支持原生分享', icon: 'none' })
  }
  return address
}

function splitRecord(record) {
  const vue = {}
  const functions = {}
  for (const [key, value] of Object.entries(record)) {
    if (key === 'data' || key === 'methods' || key === 'properties') continue
    if (VUE_OPTIONS.includes(key)) vue[key] = value
    else if (typeof value === 'function') functions[key] = value
  }
  return { vue, functions }
}

function pageMethods(functions, methods) {
  const all = { ...functions, ...methods }
  for (const name of ['getUserInfo', 'handleUserInfo']) {
    if (typeof all[name] === 'function') all[name] = wrapUserInfoHandler(all[name])
  }
  return all
}

// Turns a page record (initial data, page events, handlers, methods) into a
// Vue component. Each instance starts from a deep copy of the data; the page
// events are called by the page stack.
export function definePage(record) {
  const { vue, functions } = splitRecord(record)
  const initial = record.data || {}
  return {
    ...vue,
    inject: { kavioPageEntry: { from: PAGE_ENTRY, default: null } },
    data() {
      return deepCopy(typeof initial === 'function' ? initial() : initial)
    },
    computed: {
      ...(vue.computed || {}),
      data() {
        return this.$data
      },
    },
    methods: {
      ...pageMethods(functions, record.methods || {}),
      setData,
      onShareButtonTap() {
        return shareCurrentPage(this.kavioPageEntry)
      },
      onUserInfoButtonTap(event) {
        const completed = completeUserInfoEvent(event)
        if (typeof this.getUserInfo === 'function') return this.getUserInfo(completed)
        if (typeof this.handleUserInfo === 'function') return this.handleUserInfo(completed)
        this.$emit('getuserinfo', completed)
        return undefined
      },
    },
    created() {
      this.kavioPageEntry?.attach(this)
    },
    mounted() {
      this.kavioPageEntry?.ready(this)
    },
    kavioPage: true,
  }
}

const RESERVED_ATTRS = new Set(['class', 'style', 'id'])

function camelize(name) {
  return name.replace(/-(\w)/g, (_, c) => c.toUpperCase())
}

function propertyDefault(declared) {
  if (declared && typeof declared === 'object' && !Array.isArray(declared) && ('value' in declared || 'type' in declared)) {
    if ('value' in declared) return declared.value
    const type = declared.type
    if (type === Number) return 0
    if (type === Boolean) return false
    if (type === Array) return []
    if (type === Object) return null
    return ''
  }
  if (declared === Number) return 0
  if (declared === Boolean) return false
  if (declared === Array) return []
  if (declared === Object) return null
  if (typeof declared === 'function') return ''
  return declared
}

function propertyType(declared) {
  return declared && typeof declared === 'object' ? declared.type : declared
}

// Copies the attributes that the component's user set into the data fields
// of the same name (class, style, id and event handlers excepted).
function copyAttributes(vm, properties) {
  for (const [rawName, rawValue] of Object.entries(vm.$attrs)) {
    if (RESERVED_ATTRS.has(rawName) || /^on[A-Z]/.test(rawName)) continue
    const name = camelize(rawName)
    let value = rawValue
    if (propertyType(properties[name]) === Boolean && value === '') value = true
    if (vm.$data[name] !== value) vm.$data[name] = value
  }
}

// Shared components as records: `properties` with defaults, data, methods,
// `created` / `attached` / `detached`, and `triggerEvent(name, detail)` that
// reaches the user's handler as an event with that detail.
export function defineSharedComponent(record) {
  const { vue, functions } = splitRecord(record)
  const properties = record.properties || {}
  const lifetimes = record.lifetimes || {}
  const hooks = {}
  for (const name of ['created', 'attached', 'detached']) hooks[name] = lifetimes[name] || functions[name]
  const initial = record.data || {}
  const methods = { ...functions }
  delete methods.created
  delete methods.attached
  delete methods.detached
  return {
    ...vue,
    inheritAttrs: false,
    data() {
      const fields = deepCopy(typeof initial === 'function' ? initial() : initial)
      for (const [name, declared] of Object.entries(properties)) fields[name] = deepCopy(propertyDefault(declared))
      return fields
    },
    computed: {
      ...(vue.computed || {}),
      data() {
        return this.$data
      },
    },
    methods: {
      ...pageMethods(methods, record.methods || {}),
      setData,
      triggerEvent(name, detail = {}) {
        this.$emit(name, { type: name, detail })
      },
    },
    created() {
      copyAttributes(this, properties)
      hooks.created?.call(this)
    },
    mounted() {
      copyAttributes(this, properties)
      hooks.attached?.call(this)
      if (typeof this.onLoad === 'function') this.onLoad()
    },
    beforeUpdate() {
      copyAttributes(this, properties)
    },
    unmounted() {
      hooks.detached?.call(this)
    },
  }
}
