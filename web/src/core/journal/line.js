// What the pages show of the outbox: how many answers wait on this
// computer, and whether they wait for the service or for a sign-in. Small
// on purpose: the app shell reads it from the entry script, and the journal
// itself is loaded only when first needed.
import { reactive } from 'vue'

export const JOURNAL_LINE_TEXT = '网络连接中断，答案已保存在本机，连接恢复后会自动提交'
export const journalSignInText = (waiting) => `${waiting} 个答案登录后自动提交`

export const journalLine = reactive({ waiting: 0, signIn: false })

// The line as shown ("" when nothing waits).
export function journalLineText({ waiting, signIn }) {
  if (!(waiting > 0)) return ''
  return signIn ? journalSignInText(waiting) : `${JOURNAL_LINE_TEXT}（${waiting}）`
}
