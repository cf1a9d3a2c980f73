// The short messages and dialogs pages show, with the product's defaults.
import { platform } from '../framework/platform/index.js'

export function showToast(title, icon = 'none', duration = 500) {
  return platform.showToast({ title, icon, duration, mask: true })
}

export function showModal(
  title,
  content,
  showCancel = true,
  confirmText = '确定',
  cancelText = '取消',
  cancelColor = 'var(--k-dialog-text)',
  confirmColor = 'var(--k-dialog-confirm)',
) {
  return platform.showModal({ title, content, showCancel, confirmText, cancelText, cancelColor, confirmColor })
}

// The same dialog; its last argument, a function, learns true on confirm and
// false on cancel.
export function showModalCb(...args) {
  const callback = typeof args[args.length - 1] === 'function' ? args.pop() : () => {}
  return showModal(...args).then((result) => {
    callback(Boolean(result.confirm))
    return result
  })
}
