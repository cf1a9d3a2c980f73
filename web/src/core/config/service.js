// Where the service is reached from this page: through the loopback relay
// inside the desktop host, through the development server's forwarding on a
// development host, straight at the service origin elsewhere; and the
// client's record the requests carry (code, platform, app name ...).
import { detectHost, pageWindow } from './host.js'

export const RELAY_ORIGIN = 'http://127.0.0.1:27777'
const RELAY_WXCX = `${RELAY_ORIGIN}/wxcx/`
const RELAY_API = `${RELAY_ORIGIN}/api/`
const RELAY_IMAGE = `${RELAY_ORIGIN}/`

// Same-origin paths that the development server forwards to the service.
export const DEV_PROXY_WXCX = '/wxcx/'
export const DEV_PROXY_API = '/api/'

export const REQUEST_TIMEOUT_MS = 60000

function withSlash(origin) {
  const text = String(origin || '').trim()
  return text.endsWith('/') ? text : `${text}/`
}

export const SERVICE_ORIGIN = withSlash(import.meta.env?.VITE_KAVIO_SERVICE_ORIGIN || 'http://127.0.0.1:8720')

// The service addresses for a page at `location`.
function serviceRoot(origin, host) {
  const root = { domain: origin, path: `${origin}wxcx/`, api_path: `${origin}api/`, image: origin, des_key: '' }
  if (host.isDesktopHost) {
    root.path = RELAY_WXCX
    root.api_path = RELAY_API
    root.image = RELAY_IMAGE
  } else if (host.isLocalDevHost) {
    root.path = DEV_PROXY_WXCX
    root.api_path = DEV_PROXY_API
  }
  return root
}

const clientFields = () => ({
  debug: 0,
  code: 'kavio',
  pf: 'windows',
  an: '4.0',
  name: 'Kavio',
  app: 1,
  type: 4,
  requestHeaders: { Country: '4' },
  weixinOauth: {},
})

// Builds the configuration record for a page at `location`.
export function buildClientConfig(location = {}, globals = {}, serviceOrigin = SERVICE_ORIGIN) {
  const host = detectHost(location, globals)
  return { config: { root: serviceRoot(withSlash(serviceOrigin), host), ...clientFields() }, ...host }
}

// The client's record. Its service addresses are worked out from the window
// the first time they are read, and then kept (the key store writes the
// response key into them).
let root = null
export const clientConfig = {
  get root() {
    if (!root) {
      const win = pageWindow()
      root = buildClientConfig(win?.location ?? {}, win ?? {}).config.root
    }
    return root
  },
  set root(value) {
    root = value
  },
  ...clientFields(),
}
