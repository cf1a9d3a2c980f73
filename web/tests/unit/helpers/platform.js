import { vi } from 'vitest'
import { platform } from '../../../src/framework/platform/index.js'

// Replaces the platform's members with in-memory fakes for one test; the
// returned `restore` puts the real ones back.
export function fakePlatform(overrides = {}) {
  const saved = { ...platform }
  const store = new Map()
  const copy = (value) => (value === undefined ? value : JSON.parse(JSON.stringify(value)))
  Object.assign(platform, {
    getStorageSync: (key) => (store.has(key) ? copy(store.get(key)) : ''),
    setStorageSync: (key, value) => store.set(key, copy(value)),
    removeStorageSync: (key) => store.delete(key),
    clearStorageSync: () => store.clear(),
    request: vi.fn(async () => ({ data: { error_code: 0 }, statusCode: 200, header: {} })),
    showToast: vi.fn(async () => ({})),
    showModal: vi.fn(async () => ({ confirm: true, cancel: false })),
    showLoading: vi.fn(async () => ({})),
    hideLoading: vi.fn(),
    // pictures go as chosen (the browser's canvas is not here)
    compressPicture: vi.fn(async (file) => file),
    setClipboardData: vi.fn(async () => {}),
    hasClipboard: () => true,
    getSystemInfoSync: () => ({
      brand: '',
      model: 'PC',
      system: 'Windows 10 x64',
      platform: 'windows',
      osName: 'windows',
      windowWidth: 964,
      windowHeight: 900,
    }),
    getWindowInfo: () => ({ windowWidth: 964, windowHeight: 900, screenWidth: 1920, statusBarHeight: 0 }),
    openWindow: vi.fn(),
    now: () => 1700000000987,
    log: () => {},
    warn: vi.fn(),
    ...overrides,
  })
  return { store, restore: () => Object.assign(platform, saved) }
}
