// The chapter list's rules: its title and what a tap on an entry opens.
import { isRecord, nonEmpty, number, text } from '../../core/values.js'

export const chapterListTitle = (query) => query.title_name || '课程'

// What a tap on a chapter entry does: {action: 'open', url}, {action:
// 'login'} or {action: 'none'}. Deeper levels always open; a leaf needs a
// signed-in learner and then ownership, an unused trial, or a purchase page.
export function chapterEntryAction(entry, signedIn) {
  const e = isRecord(entry) ? entry : {}
  const open = (url) => (text(url) ? { action: 'open', url: text(url) } : { action: 'none' })
  if (number(e.is_next) !== 0) return open(e.url)
  if (!signedIn) return { action: 'login' }
  if (!nonEmpty(e.is_vip)) return { action: 'none' }
  if (number(e.is_vip) === 1) return open(e.url)
  if (number(e.is_vip) === 0) {
    if (number(e.is_trial) === 1) return number(e.do_num) > 0 ? open(e.buy_url) : open(e.url)
    return open(e.buy_url)
  }
  return { action: 'none' }
}
