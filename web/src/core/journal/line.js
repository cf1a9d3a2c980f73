// What the pages show of the outbox: how many answers wait on this
// computer. Small on purpose: the app shell reads it from the entry script,
// and the journal itself is loaded only when first needed.
import { reactive } from 'vue'

export const JOURNAL_LINE_TEXT = '网络连接中断，答案已保存在本机，连接恢复后会自动提交'

export const journalLine = reactive({ waiting: 0 })
