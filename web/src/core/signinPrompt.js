// The one dialog that asks the learner to sign in before an entry that needs
// an account: a long text (why an account matters) or a short one.
import { goLogin } from './navigation.js'
import { showModal } from './ui.js'

export const LOGIN_PROMPT_TITLE = '需要登录才能使用'
export const LONG_LOGIN_PROMPT =
  '您的做题记录和错题本将保存在账号中，下次回来还可以继续学习。未登录状态下无法存储任何刷题数据，一定会导致您的学习进度丢失，带来不好的体验。请登录后使用。'
export const SHORT_LOGIN_PROMPT = '该功能需要登录后才能使用'

// "立即登录" opens sign-in with `target` (the sign-in page's own default when
// none). Gives true when the learner went.
export async function showLoginPrompt(kind = 'short', target) {
  const content = kind === 'long' ? LONG_LOGIN_PROMPT : SHORT_LOGIN_PROMPT
  const result = await showModal(LOGIN_PROMPT_TITLE, content, true, '立即登录', '取消', 'var(--k-dialog-text)', 'var(--k-accent-ink)')
  if (!result?.confirm) return false
  goLogin(target)
  return true
}
