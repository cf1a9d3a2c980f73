// The prompts a list response may ask for (its `alert`), the share
// prompt's progress, and what the mnemonic and extension entries open.
import { firstText, text, EXPAND_CONTENT_FIELDS, EXPAND_URL_FIELDS, MNEMONIC_CONTENT_FIELDS, MNEMONIC_URL_FIELDS, expandTitle } from '../engine/fields.js'

// The whole part of answer_position / total_entries × 100; a missing total
// counts as 1.
export function sharePercent(answerPosition, totalEntries) {
  const position = Number(answerPosition) || 0
  const total = Number(totalEntries) || 1
  return Math.trunc((position / total) * 100)
}

// The page fields that one list response's `alert` opens: the QR prompt for
// alert_type 1, the share prompt for 2, nothing otherwise.
export function promptFields(listBody) {
  const alert = listBody?.alert
  if (!alert || typeof alert !== 'object') return null
  const type = Number(alert.alert_type)
  if (type === 1) {
    return { showPopup: true, qrCodeImage: text(alert.qr_code_url), contentText: text(alert.two_title) }
  }
  if (type === 2) {
    return {
      showSharePopup: true,
      shareProgress: sharePercent(listBody.answer_position, listBody.total_entries),
      shareContentText: text(alert.two_desc),
      share_tip: text(alert.two_bottom_desc),
      share_title: text(alert.share_xcx_title),
      share_path: text(alert.share_xcx_path),
      share_cover_image: text(alert.share_cover_image),
    }
  }
  return null
}

export const MNEMONIC_LIMIT = 800

// Text of an HTML fragment: tags removed, the common entities read.
export function plainText(html) {
  return String(html ?? '')
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&')
}

// "查看记忆口诀": an address to open, else the text (tags removed, first
// 800 characters), else nothing.
export function mnemonicAction(question) {
  const url = firstText(question, MNEMONIC_URL_FIELDS)
  if (url) return { kind: 'url', url }
  const content = plainText(firstText(question, MNEMONIC_CONTENT_FIELDS)).trim()
  if (content) return { kind: 'text', text: Array.from(content).slice(0, MNEMONIC_LIMIT).join('') }
  return { kind: 'none' }
}

// "拓展": an address to open, else rich content for the panel, else nothing.
export function expandAction(question) {
  const url = firstText(question, EXPAND_URL_FIELDS)
  if (url) return { kind: 'url', url }
  const content = firstText(question, EXPAND_CONTENT_FIELDS)
  if (content) return { kind: 'content', content, title: expandTitle(question) || '拓展' }
  return { kind: 'none' }
}
