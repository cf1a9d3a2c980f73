// The start page: attribution, device activation and the update check, then
// on to the home tab (signed in) or the sign-in page.
import { platform } from '../framework/platform/index.js'
import { goHomeTab, goLogin } from './navigation.js'
import { updateShareId } from './session.js'
import { sessionStore } from './sessionStore.js'
import { checkAppUpdate, resetUpdateCheck } from './update.js'

export const BLOCKED_TEXTS = {
  title: '发现重要更新',
  text: '当前版本过旧，需更新后才能继续使用',
  button: '立即更新',
}

export function startDeps() {
  return {
    session: sessionStore,
    checkUpdate: checkAppUpdate,
    resetUpdate: resetUpdateCheck,
    updateShareId,
    goHomeTab,
    goLogin,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (timer) => clearTimeout(timer),
    log: (...args) => platform.log('[start]', ...args),
  }
}

export function createStartPage(deps = startDeps()) {
  const { session } = deps
  return {
    data: {
      bootDelay: 0,
      initialized: false,
      startingFlow: false,
      booting: true,
      bootTimer: null,
      blocked: false,
      texts: BLOCKED_TEXTS,
    },

    onLoad(query = {}) {
      try {
        deps.updateShareId(query)
      } catch (error) {
        deps.log('updateShareId failed', error)
      }
      this.runStartFlow()
    },
    onShow() {
      if (!this.initialized) this.runStartFlow()
    },
    onUnload() {
      this.cancelBootTimer()
    },

    cancelBootTimer() {
      if (this.bootTimer) deps.clearTimeout(this.bootTimer)
      this.bootTimer = null
    },

    async runStartFlow() {
      if (this.startingFlow) return
      this.setData({ initialized: true, startingFlow: true, booting: true })
      let activated = false
      try {
        activated = await session.tryActivateDevice()
      } catch {
        activated = false
      }
      if (!activated) deps.log('activate device precheck failed:', session.getLastActivationErrorMessage())
      this.setData({ startingFlow: false })
      const update = await deps.checkUpdate({ manual: false, oncePerSession: true })
      if (update?.blocking) {
        this.cancelBootTimer()
        this.setData({ booting: false, blocked: true })
        return
      }
      this.cancelBootTimer()
      this.bootTimer = deps.setTimeout(() => {
        this.bootTimer = null
        if (session.isLogin()) deps.goHomeTab()
        else deps.goLogin()
      }, this.bootDelay)
    },

    onUpdateTap() {
      if (this.startingFlow) return
      deps.resetUpdate()
      this.setData({ blocked: false, startingFlow: false, initialized: false })
      this.runStartFlow()
    },
  }
}
