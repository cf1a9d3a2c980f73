// Texts the learner writes and reads back: the plain text of rich text, the
// 500-character limit of every text box.

export const TEXT_LIMIT = 500

// Every tag becomes a space; &nbsp; a space; &lt; &gt; &amp; their
// characters (any letter case); runs of white space one space; ends trimmed.
export function stripHtmlText(html) {
  return String(html ?? '')
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/gi, ' ')
    .replace(/&lt;/gi, '<')
    .replace(/&gt;/gi, '>')
    .replace(/&amp;/gi, '&')
    .replace(/\s+/g, ' ')
    .trim()
}

// Longer input is cut, counted in characters (not UTF-16 units).
export function clipText(value, limit = TEXT_LIMIT) {
  const chars = Array.from(String(value ?? ''))
  return chars.length > limit ? chars.slice(0, limit).join('') : chars.join('')
}

export const textLength = (value) => Array.from(String(value ?? '')).length

export const collapseSpaces = (value) =>
  String(value ?? '')
    .replace(/\s+/g, ' ')
    .trim()
