// The wrong-question chapters' rules: the title and what a tap opens.
import { isRecord, text } from '../../core/values.js'

const isLeaf = (entry) => {
  const n = Number(entry.is_next)
  return !Number.isFinite(n) || n === 0
}

export const wrongChaptersTitle = (query) => query.title_name || query.title || '错题章节'

// A leaf needs a signed-in learner; then `url1`, else `url`, opens.
// Ownership is not looked at.
export function wrongChapterAction(entry, signedIn) {
  const e = isRecord(entry) ? entry : {}
  if (isLeaf(e) && !signedIn) return { action: 'login' }
  const url = text(e.url1) || text(e.url)
  return url ? { action: 'open', url } : { action: 'none' }
}
