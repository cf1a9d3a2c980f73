// The one gateway from the client to the browser's facilities. Core modules
// and pages reach storage, the network, dialogs, the clipboard and system
// information only through this object, so tests replace its members instead
// of faking the browser.
import * as storage from './storage.js'
import * as net from './request.js'
import * as ui from './ui.js'
import * as device from './device.js'
import { compressPicture } from './picture.js'

export const platform = {
  getStorageSync: storage.getStorageSync,
  setStorageSync: storage.setStorageSync,
  removeStorageSync: storage.removeStorageSync,
  clearStorageSync: storage.clearStorageSync,
  request: net.request,
  uploadFile: net.uploadFile,
  compressPicture,
  showToast: ui.showToast,
  hideToast: ui.hideToast,
  showLoading: ui.showLoading,
  hideLoading: ui.hideLoading,
  showModal: ui.showModal,
  showActionSheet: ui.showActionSheet,
  setClipboardData: device.setClipboardData,
  hasClipboard: device.hasClipboard,
  getSystemInfoSync: device.getSystemInfoSync,
  getWindowInfo: device.getWindowInfo,
  openWindow: device.openWindow,
  now: () => Date.now(),
  log: (...args) => console.log(...args),
  warn: (...args) => console.warn(...args),
}

export { overlayState, answerModal, answerActionSheet, resetOverlays } from './ui.js'
export { DEFAULT_TIMEOUT_MS } from './request.js'
