// QR sign-in and the choice between several accounts: reading the service's
// answers, and the page records of the sign-in and account-choice pages.
// The records take their collaborators as parameters, so tests drive them
// with a fake service and fake time.
import { platform } from '../framework/platform/index.js'
import { navigateTo } from '../framework/index.js'
import { clientConfig, setImageUrl } from './config.js'
import { apiClient } from './request.js'
import { navigateByUrl, ROUTES, WEBVIEW_ROUTE } from './navigation.js'
import { sessionStore, firstValue, readSessionId, buildAgreementWebUrl } from './sessionStore.js'
import { checkAppUpdate } from './update.js'
import { decodeAddressOnce } from './webview.js'
import { readEnvelope } from './envelope.js'

export const POLL_INTERVAL_MS = 2000
export const LOGIN_TERMINAL_TYPE = 4

export const TEXTS = {
  waiting: '请使用手机端扫码登录',
  loading: '二维码加载中...',
  initFailed: '初始化失败，请稍后重试',
  fetchFailed: '二维码获取失败',
  fetchFailedRetry: '二维码获取失败，请重试',
  emptyAddress: '二维码地址为空',
  noToken: '二维码缺少登录凭证，无法刷新登录状态',
  noTokenManual: '暂无二维码登录凭证，请重新获取二维码',
  waitConfirm: '等待手机端确认登录',
  success: '登录成功，正在进入...',
  successToast: '登录成功',
  expired: '二维码已失效，请重新获取',
  scanned: '已扫码，请在手机端确认登录',
  notYet: '暂未登录，请稍后再试',
  resultFailed: '获取扫码结果失败',
  initLoading: '初始化中',
  declined: '请先同意协议后再使用',
}

const QR_IMAGE_NAMES = ['qr_code_url', 'qrcode_url', 'qrcode', 'qr_code', 'image_url', 'url', 'data.qr_code_url', 'data.qrcode_url', 'data.qrcode', 'data.image_url']
const TOKEN_NAMES = ['token', 'qr_token', 'qrcode_token', 'scene', 'uuid', 'login_key', 'scan_key']
const QR_TOKEN_NAMES = [...TOKEN_NAMES, ...TOKEN_NAMES.map((name) => `data.${name}`)]
const STATE_NAMES = ['status', 'state', 'login_status', 'data.status']

const asText = (value) => (value === undefined || value === null ? '' : String(value))
const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)

// The sign-in answers leave `error_code` out when all went well.
const readSigninAnswer = (response) => readEnvelope(response, { missingCode: 0 })

export const readQrImageUrl = (answer) => asText(firstValue(answer, QR_IMAGE_NAMES))
export const readQrToken = (answer) => asText(firstValue(answer, QR_TOKEN_NAMES))
export const readScanState = (answer) => asText(firstValue(answer, STATE_NAMES)).toLowerCase()

// What a result answer without a session id means for the code.
export function classifyScanState(state) {
  const s = String(state ?? '').toLowerCase()
  if (s === 'expired' || s === 'timeout' || s === 'invalid') return 'expired'
  if (s === 'scanned' || s === 'scan' || s === 'confirmed_pending') return 'scanned'
  return 'waiting'
}

// The account list of the choice page: `users` or `data.users`, each entry
// reduced to trimmed `uid` and `avatar_small_url`, entries without `uid` dropped.
export function normalizeAccountList(answer) {
  const list = Array.isArray(answer?.users) ? answer.users : Array.isArray(answer?.data?.users) ? answer.data.users : []
  return list
    .filter(isRecord)
    .map((user) => ({ uid: asText(user.uid).trim(), avatar_small_url: asText(user.avatar_small_url).trim() }))
    .filter((user) => user.uid !== '')
}

export function accountAvatar(user, logo) {
  const url = user?.avatar_small_url ? setImageUrl(user.avatar_small_url) : ''
  return url || logo
}

const defaultToast = (title, icon = 'none') => platform.showToast({ title, icon, duration: 2000 })

export function signinDeps() {
  return {
    session: sessionStore,
    api: apiClient,
    navigate: navigateByUrl,
    openWebview: (url) => navigateTo({ url: `${WEBVIEW_ROUTE}?url=${encodeURIComponent(url)}` }).catch((error) => platform.log('[login] open agreement failed', error)),
    checkUpdate: checkAppUpdate,
    toast: defaultToast,
    showLoading: (title) => platform.showLoading({ title, mask: true }),
    hideLoading: () => platform.hideLoading(),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (timer) => clearInterval(timer),
    log: (...args) => platform.log('[login]', ...args),
  }
}

// The sign-in page: a QR code from the service, polled until the phone confirms.
export function createLoginPage(deps = signinDeps()) {
  const { session, api, toast } = deps
  return {
    data: {
      app_name: clientConfig.name,
      isDesktopQrLogin: Number(clientConfig.type) === LOGIN_TERMINAL_TYPE,
      mode: 'desktop_qr',
      agreed: false,
      showProtocolPopup: false,
      jump_url: '',
      qrCodeUrl: '',
      qrLoginToken: '',
      qrLoginStatusText: TEXTS.waiting,
      qrLoading: false,
      qrChecking: false,
    },

    onLoad(query = {}) {
      this.pollTimer = null
      this.signedIn = false
      this.away = false
      this.unloaded = false
      const url = query.url
      if (typeof url === 'string' && url.trim()) this.setData({ jump_url: decodeAddressOnce(url) })
      this.readAgreementState()
      if (this.isDesktopQrLogin && this.agreed) this.fetchQrCode()
    },
    onShow() {
      this.away = false
      this.readAgreementState()
      if (this.isDesktopQrLogin && this.agreed && this.qrLoginToken && !this.signedIn) this.startPolling()
    },
    // A QR request still under way when the page is left must not start
    // polling when it ends: hidden pages resume on show, closed ones never.
    onHide() {
      this.away = true
      this.stopPolling()
    },
    onUnload() {
      this.unloaded = true
      this.stopPolling()
    },

    readAgreementState() {
      const agreed = session.getProtocolAccepted()
      this.setData({ agreed, showProtocolPopup: !agreed })
    },

    async fetchQrCode() {
      if (!this.agreed) {
        this.setData({ showProtocolPopup: true })
        return
      }
      if (this.qrLoading) return
      this.stopPolling()
      this.signedIn = false
      this.setData({ qrLoading: true, qrCodeUrl: '', qrLoginToken: '', qrLoginStatusText: TEXTS.loading })
      try {
        const activated = await session.tryActivateDevice()
        if (!activated) {
          toast(session.getLastActivationErrorMessage())
          this.setData({ qrLoginStatusText: TEXTS.initFailed })
          return
        }
        const { ok, reason, answer } = readSigninAnswer(await api.postApiRequest('home_uni/scan_login_qrcode', { type: LOGIN_TERMINAL_TYPE }))
        if (!ok) {
          const text = reason || TEXTS.fetchFailed
          this.setData({ qrLoginStatusText: text })
          toast(text)
          return
        }
        const image = readQrImageUrl(answer)
        if (!image) {
          this.setData({ qrLoginStatusText: TEXTS.emptyAddress })
          return
        }
        const token = readQrToken(answer)
        this.setData({ qrCodeUrl: image, qrLoginToken: token, qrLoginStatusText: token ? TEXTS.waiting : TEXTS.noToken })
        if (token && !this.away && !this.unloaded) {
          this.startPolling()
          this.checkLoginResult(false)
        }
      } catch (error) {
        deps.log('fetch QR code failed', error)
        this.setData({ qrLoginStatusText: TEXTS.fetchFailedRetry })
        toast(TEXTS.fetchFailed)
      } finally {
        this.setData({ qrLoading: false })
      }
    },

    startPolling() {
      if (!this.qrLoginToken || this.pollTimer || this.signedIn || this.away || this.unloaded) return
      this.pollTimer = deps.setInterval(() => this.checkLoginResult(false), POLL_INTERVAL_MS)
    },
    stopPolling() {
      if (this.pollTimer) deps.clearInterval(this.pollTimer)
      this.pollTimer = null
    },

    onRefreshStatusTap() {
      return this.checkLoginResult(true)
    },
    onNewCodeTap() {
      return this.fetchQrCode()
    },

    async checkLoginResult(manual) {
      const token = this.qrLoginToken
      if (!token) {
        if (manual) this.setData({ qrLoginStatusText: TEXTS.noTokenManual })
        return
      }
      if (this.qrChecking) return
      this.setData({ qrChecking: true })
      try {
        const { ok, reason, answer, body } = readSigninAnswer(await api.postApiRequest('home_uni/scan_login_result', { scan_key: token, type: LOGIN_TERMINAL_TYPE }))
        const sid = readSessionId(answer)
        // an answer about a code that has since been replaced says nothing
        // about the code on screen
        const stale = this.qrLoginToken !== token
        if (!ok) {
          if (stale) return
          this.setData({ qrLoginStatusText: reason || TEXTS.waitConfirm })
          if (manual && reason) toast(reason)
          return
        }
        if (sid) {
          this.signedIn = true
          this.stopPolling()
          session.setDeviceSid(sid)
          this.setData({ qrLoginStatusText: TEXTS.success })
          toast(TEXTS.successToast, 'success')
          const update = await deps.checkUpdate({ manual: false, oncePerSession: false })
          if (!update?.blocking) this.goOn(body.error_url)
          return
        }
        if (stale) return
        const state = classifyScanState(readScanState(answer))
        if (state === 'expired') {
          this.stopPolling()
          this.setData({ qrLoginStatusText: TEXTS.expired })
        } else if (state === 'scanned') {
          this.setData({ qrLoginStatusText: TEXTS.scanned })
        } else {
          this.setData({ qrLoginStatusText: manual ? TEXTS.notYet : TEXTS.waiting })
        }
      } catch (error) {
        deps.log('check QR result failed', error)
        if (manual) toast(TEXTS.resultFailed)
      } finally {
        this.setData({ qrChecking: false })
      }
    },

    goOn(address) {
      const given = typeof address === 'string' ? address.trim() : ''
      const target = (given || String(this.jump_url ?? '').trim() || ROUTES.HOME).trim()
      deps.navigate(target, { replace: true })
    },

    onAgreementRowTap() {
      if (this.agreed) this.setData({ agreed: false })
      else this.setData({ showProtocolPopup: true })
    },
    async onAgreeTap() {
      deps.showLoading(TEXTS.initLoading)
      let ok = false
      try {
        ok = await session.acceptProtocolAndActivate()
      } finally {
        deps.hideLoading()
      }
      if (!ok) {
        toast(session.getLastActivationErrorMessage())
        this.setData({ agreed: false })
        return
      }
      this.setData({ agreed: true, showProtocolPopup: false })
      this.fetchQrCode()
    },
    onDisagreeTap() {
      this.setData({ showProtocolPopup: false, agreed: false })
      toast(TEXTS.declined)
    },
    onMaskTap() {
      // the agreement must be answered with one of its buttons
    },
    openAgreement(kind) {
      deps.openWebview(buildAgreementWebUrl(kind === 'privacy' ? 'privacy' : 'user'))
    },
  }
}

export const ACCOUNT_TEXTS = {
  loadFailed: '账号列表加载失败',
  empty: '暂无可选账号',
  switchFailed: '账号切换失败',
}

// The account-choice page for a phone that owns several accounts.
export function createAccountPage(deps = signinDeps()) {
  const { session, api, toast } = deps
  return {
    data: {
      logo: '/static/logo_kavio.png',
      users: [],
      loading: false,
      submittingUid: '',
      errorUrl: '',
      requestParams: {},
    },

    onLoad(query = {}) {
      const params = {}
      for (const [name, value] of Object.entries(query || {})) {
        if (name === 'error_url' || value === undefined || value === null || value === '') continue
        params[name] = value
      }
      this.setData({ errorUrl: decodeAddressOnce(String(query?.error_url ?? '').trim()).trim(), requestParams: params })
      this.loadList()
    },

    async loadList() {
      if (this.loading) return
      this.setData({ loading: true })
      try {
        const { ok, reason, answer } = readSigninAnswer(await api.postApiRequest('users/multiple_account_login', { ...this.requestParams }))
        if (!ok) {
          toast(reason || ACCOUNT_TEXTS.loadFailed)
          return
        }
        const users = normalizeAccountList(answer)
        this.setData({ users })
        if (users.length === 0) toast(ACCOUNT_TEXTS.empty)
      } catch (error) {
        deps.log('load accounts failed', error)
        toast(ACCOUNT_TEXTS.loadFailed)
      } finally {
        this.setData({ loading: false })
      }
    },

    async chooseAccount(uid) {
      if (this.submittingUid) return
      this.setData({ submittingUid: String(uid) })
      try {
        const { ok, reason, body } = readSigninAnswer(await api.postApiRequest('users/multiple_account_login', { ...this.requestParams, uid }))
        if (!ok) {
          toast(reason || ACCOUNT_TEXTS.switchFailed)
          return
        }
        const sid = asText(body.sid)
        if (sid) session.setDeviceSid(sid)
        const candidates = [body.error_url, this.errorUrl, 'app://home']
        const target = candidates.map((c) => (typeof c === 'string' ? c.trim() : '')).find(Boolean)
        deps.navigate(target, { replace: true })
      } catch (error) {
        deps.log('choose account failed', error)
        toast(ACCOUNT_TEXTS.switchFailed)
      } finally {
        this.setData({ submittingUid: '' })
      }
    },
  }
}
