// QR sign-in and the choice between several accounts: reading the service's
// answers, and the collaborators the two pages work with (`signinDeps`),
// which tests replace with a fake service and fake time. The page records
// live in pages/login and pages/multiple_account.
import { platform } from '../framework/platform/index.js'
import { navigateTo } from '../framework/index.js'
import { imageAddress } from './config/images.js'
import { LOGIN_TERMINAL_TYPE, readSigninAnswer, signinCalls } from './api/session.js'
import { navigateByUrl, WEBVIEW_ROUTE } from './navigation.js'
import { sessionStore, firstValue } from './sessionStore.js'
import { checkAppUpdate } from './update.js'
import { isRecord, text } from './values.js'

export const POLL_INTERVAL_MS = 2000
export { LOGIN_TERMINAL_TYPE, readSigninAnswer }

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

const QR_IMAGE_NAMES = [
  'qr_code_url',
  'qrcode_url',
  'qrcode',
  'qr_code',
  'image_url',
  'url',
  'data.qr_code_url',
  'data.qrcode_url',
  'data.qrcode',
  'data.image_url',
]
const TOKEN_NAMES = ['token', 'qr_token', 'qrcode_token', 'scene', 'uuid', 'login_key', 'scan_key']
const QR_TOKEN_NAMES = [...TOKEN_NAMES, ...TOKEN_NAMES.map((name) => `data.${name}`)]
const STATE_NAMES = ['status', 'state', 'login_status', 'data.status']

export const readQrImageUrl = (answer) => text(firstValue(answer, QR_IMAGE_NAMES))
export const readQrToken = (answer) => text(firstValue(answer, QR_TOKEN_NAMES))
export const readScanState = (answer) => text(firstValue(answer, STATE_NAMES)).toLowerCase()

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
    .map((user) => ({ uid: text(user.uid).trim(), avatar_small_url: text(user.avatar_small_url).trim() }))
    .filter((user) => user.uid !== '')
}

export function accountAvatar(user, logo) {
  const url = user?.avatar_small_url ? imageAddress(user.avatar_small_url) : ''
  return url || logo
}

const defaultToast = (title, icon = 'none') => platform.showToast({ title, icon, duration: 2000 })

export function signinDeps() {
  return {
    session: sessionStore,
    api: signinCalls(),
    navigate: navigateByUrl,
    openWebview: (url) =>
      navigateTo({ url: `${WEBVIEW_ROUTE}?url=${encodeURIComponent(url)}` }).catch((error) => platform.log('[login] open agreement failed', error)),
    checkUpdate: checkAppUpdate,
    toast: defaultToast,
    showLoading: (title) => platform.showLoading({ title, mask: true }),
    hideLoading: () => platform.hideLoading(),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (timer) => clearInterval(timer),
    log: (...args) => platform.log('[login]', ...args),
  }
}

export const ACCOUNT_TEXTS = {
  loadFailed: '账号列表加载失败',
  empty: '暂无可选账号',
  switchFailed: '账号切换失败',
}
