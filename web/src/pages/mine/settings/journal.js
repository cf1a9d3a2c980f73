// The settings page's journal part, as the learner reads it: how much the
// journal on this computer holds, and the ways to free room. Freeing room
// never touches an answer still waiting to be sent.

export const JOURNAL_ROWS = Object.freeze([
  { key: 'export', title: '导出学习记录' },
  { key: 'import', title: '导入学习记录' },
])

// `days`: answers older than that go; none given, the whole journal but
// what waits (its review plans with it).
export const FREE_ROOM_ROWS = Object.freeze([
  { key: 'older-90', title: '清除 90 天前的答题记录', days: 90 },
  { key: 'older-365', title: '清除一年前的答题记录', days: 365 },
  { key: 'clear', title: '清除本机学习记录' },
])

export const FREE_ROOM_NOTE = '清理只删除已提交到题库服务的答题历史，等待提交的答案始终保留；题库服务上的记录不受影响。'
export const EXPORT_FIRST = Object.freeze({
  title: '先导出学习记录？',
  content: '清除后无法恢复。建议先把学习记录导出到文件，需要时可以再导入。',
  confirmText: '导出',
  cancelText: '跳过',
})

export function sizeText(bytes) {
  if (!Number.isFinite(bytes) || bytes <= 0) return ''
  if (bytes < 1024 * 1024) return `${Math.max(1, Math.round(bytes / 1024))} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

// The lines over the journal's rows: null while unknown (signed out, or
// not read yet).
export function holdingView(holding) {
  if (!holding) return null
  const size = sizeText(holding.bytes)
  const where = holding.estimated ? '本机数据共约' : '约'
  return {
    count: `${holding.answers} 条答题记录`,
    size: size ? `${where} ${size}` : '',
    waiting: holding.waiting > 0 ? `其中 ${holding.waiting} 条答案等待提交，清理时会保留` : '',
  }
}

export function freeRoomConfirm(row) {
  const what = row.days ? `${row.days === 365 ? '一年' : `${row.days} 天`}前已提交的答题记录（复习计划保留）` : '这台电脑上已提交的答题记录、题目副本和复习计划'
  return { title: row.title, content: `将删除${what}，等待提交的答案不受影响。确定清除吗？`, confirmText: '清除', cancelText: '取消' }
}

export function freedText(row, count) {
  if (!row.days) return '本机学习记录已清除'
  return count > 0 ? `已清除 ${count} 条答题记录` : '没有可清除的答题记录'
}
