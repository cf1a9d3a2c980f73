// The response key: asked of the desktop host once per page and shared by
// every caller while the request is pending; the configured one elsewhere.
import { platform } from '../../framework/platform/index.js'
import { getHostInvoke } from './host.js'
import { clientConfig } from './service.js'

const KEY_FIELDS = ['key', 'des_key', 'desKey', 'encrypted_key', 'encryptedKey']

export function readKeyAnswer(answer) {
  if (typeof answer === 'string') return answer.trim()
  if (answer && typeof answer === 'object') {
    for (const field of KEY_FIELDS) {
      const value = answer[field]
      if (value !== undefined && value !== null && String(value).trim() !== '') return String(value).trim()
    }
  }
  return ''
}

export function createKeyStore({ config = clientConfig, getInvoke = () => getHostInvoke(), warn = platform.warn } = {}) {
  let cached = ''
  let pending = null

  const configured = () => config.root.des_key || ''

  function currentDesKey() {
    return cached || configured() || ''
  }

  function loadDesKey() {
    if (cached) return Promise.resolve(cached)
    const invoke = getInvoke()
    if (!invoke) return Promise.resolve(configured())
    if (pending) return pending
    pending = (async () => {
      try {
        const key = readKeyAnswer(await invoke('get_encrypted_key'))
        if (!key) return configured()
        cached = key
        config.root.des_key = key
        return key
      } catch (error) {
        warn('get_encrypted_key failed', error)
        return configured()
      } finally {
        pending = null
      }
    })()
    return pending
  }

  return { loadDesKey, currentDesKey }
}

const keyStore = createKeyStore()
export const loadDesKey = () => keyStore.loadDesKey()
export const currentDesKey = () => keyStore.currentDesKey()
