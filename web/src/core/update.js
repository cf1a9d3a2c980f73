// The start-up update check. Native targets download and install update
// packages; the desktop host has no native runtime, so the check answers at
// once that nothing is supported and never blocks the start. The update offer
// a desktop user meets comes from the home page instead.
import { platform } from '../framework/platform/index.js'

export const NO_NATIVE_UPDATE_TEXT = '当前平台无需检查原生更新'
export const UPDATE_CHECK_FAILED_TEXT = '检查更新失败'

// `hasNativeRuntime` tells whether update packages can be installed here;
// `runNativeCheck` would do so (never on the desktop).
export function createUpdateChecker({
  hasNativeRuntime = () => false,
  runNativeCheck = async () => ({ supported: true, hasUpdate: false, blocking: false }),
  toast = (title) => platform.showToast({ title, icon: 'none' }),
  log = (...args) => platform.log('[update]', ...args),
} = {}) {
  let ranThisLoad = false
  let running = null

  async function check(manual) {
    try {
      if (!hasNativeRuntime()) {
        if (manual) toast(NO_NATIVE_UPDATE_TEXT)
        return { supported: false, hasUpdate: false, blocking: false }
      }
      return await runNativeCheck({ manual })
    } catch (error) {
      const message = error && typeof error === 'object' && error.message ? String(error.message) : ''
      if (manual) toast(message || UPDATE_CHECK_FAILED_TEXT)
      else log('checkAppUpdate failed', error)
      return { supported: hasNativeRuntimeSafe(), hasUpdate: false, blocking: false, error: message || UPDATE_CHECK_FAILED_TEXT }
    }
  }

  function hasNativeRuntimeSafe() {
    try {
      return Boolean(hasNativeRuntime())
    } catch {
      return false
    }
  }

  function checkAppUpdate({ manual = false, oncePerSession = true } = {}) {
    if (oncePerSession && ranThisLoad && !manual) {
      return Promise.resolve({ supported: hasNativeRuntimeSafe(), hasUpdate: false, blocking: false, skipped: true })
    }
    ranThisLoad = true
    if (running) return running
    running = check(Boolean(manual)).finally(() => {
      running = null
    })
    return running
  }

  function resetUpdateCheck() {
    ranThisLoad = false
  }

  return { checkAppUpdate, resetUpdateCheck }
}

const checker = createUpdateChecker()
export const checkAppUpdate = (options) => checker.checkAppUpdate(options)
export const resetUpdateCheck = () => checker.resetUpdateCheck()
