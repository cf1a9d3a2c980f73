import { reactive } from 'vue'

// State of the framework's overlays (toast, loading, modal, action sheet).
// The functions below only change this record; the Overlays view draws it, so
// the logic is testable without rendering.
export const overlayState = reactive({
  toast: null, // { title, icon, image, mask, duration }
  loading: null, // { title, mask }
  modal: null, // { title, content, showCancel, ..., editable, value }
  actionSheet: null, // { title, itemList, itemColor }
})

let toastTimer = null
let modalQueue = []
let modalResolve = null
let sheetSettle = null

export function showToast({ title = '', icon = 'success', image = '', mask = false, duration = 1500 } = {}) {
  clearTimeout(toastTimer)
  overlayState.toast = { title: String(title), icon, image, mask: Boolean(mask), duration }
  toastTimer = setTimeout(hideToast, duration > 0 ? duration : 1500)
  return Promise.resolve({ errMsg: 'showToast:ok' })
}

export function hideToast() {
  clearTimeout(toastTimer)
  toastTimer = null
  overlayState.toast = null
}

export function showLoading({ title = '', mask = false } = {}) {
  overlayState.loading = { title: String(title), mask: Boolean(mask) }
  return Promise.resolve({ errMsg: 'showLoading:ok' })
}

export function hideLoading() {
  overlayState.loading = null
}

function openNextModal() {
  if (overlayState.modal || modalQueue.length === 0) return
  const { options, resolve } = modalQueue.shift()
  modalResolve = resolve
  overlayState.modal = {
    title: String(options.title ?? ''),
    content: String(options.content ?? ''),
    showCancel: options.showCancel !== false,
    cancelText: options.cancelText || '取消',
    cancelColor: options.cancelColor || 'var(--k-dialog-text)',
    confirmText: options.confirmText || '确定',
    confirmColor: options.confirmColor || 'var(--k-accent-ink)',
    editable: Boolean(options.editable),
    placeholderText: String(options.placeholderText ?? ''),
    value: options.editable ? String(options.content ?? '') : '',
  }
}

// One dialog at a time; later requests wait their turn.
export function showModal(options = {}) {
  return new Promise((resolve) => {
    modalQueue.push({ options, resolve })
    openNextModal()
  })
}

export function answerModal(confirm) {
  const modal = overlayState.modal
  if (!modal) return
  const resolve = modalResolve
  modalResolve = null
  overlayState.modal = null
  const result = { confirm: Boolean(confirm), cancel: !confirm, errMsg: 'showModal:ok' }
  if (modal.editable) result.content = confirm ? modal.value : ''
  resolve?.(result)
  openNextModal()
}

export function showActionSheet({ itemList = [], itemColor = 'var(--k-dialog-text)', title = '' } = {}) {
  if (!Array.isArray(itemList) || itemList.length === 0) {
    return Promise.reject({ errMsg: 'showActionSheet:fail parameter error: itemList should not be empty' })
  }
  sheetSettle?.(null)
  return new Promise((resolve, reject) => {
    overlayState.actionSheet = { title: String(title), itemList: itemList.map(String), itemColor }
    sheetSettle = (index) => {
      sheetSettle = null
      overlayState.actionSheet = null
      if (index === null) reject({ errMsg: 'showActionSheet:fail cancel' })
      else resolve({ tapIndex: index, errMsg: 'showActionSheet:ok' })
    }
  })
}

export function answerActionSheet(index) {
  sheetSettle?.(index)
}

// Drops every overlay at once (used when the page stack is re-launched and by tests).
export function resetOverlays() {
  hideToast()
  hideLoading()
  while (overlayState.modal) answerModal(false)
  modalQueue = []
  answerActionSheet(null)
}
