// Preparing each question record of a newly loaded window, once, before it
// is shown.
import { firstNonEmpty, readNumber } from './fields.js'
import { normalizeQuestionDiscussion } from './discussion.js'
import { styleTypeOf } from './types.js'

export const RICH_TEXT_FIELDS = [
  'front_title',
  'title',
  'answer',
  'explain',
  'pure_explain',
  'hit_detail',
  'expand_content',
  'expand_explain_content',
  'recite_book_point_content',
  'mnemonic_content',
]

const keepHtml = (html) => html

// A new record: the rich-text fields and every option's content go through
// `richHtml` (the page passes the one that sends images through the image
// relay, lazy, "rich-img"); the discussion fields are normalised; the
// counters are numbers; a BTEST gets its slot list.
export function prepareQuestionRecord(question, richHtml = keepHtml) {
  if (!question || typeof question !== 'object') return question
  const prepareHtml = (value) => (typeof value === 'string' && value !== '' ? richHtml(value) : value)
  const out = { ...question }
  for (const name of RICH_TEXT_FIELDS) {
    if (name in out) out[name] = prepareHtml(out[name])
  }
  if (Array.isArray(out.selected_items)) {
    out.selected_items = out.selected_items.map((item) => (item && typeof item === 'object' ? { ...item, content: prepareHtml(item.content) } : item))
  }
  Object.assign(out, normalizeQuestionDiscussion(question))
  out.share_num = readNumber(firstNonEmpty(question, ['share_num', 'shareNum']))
  out.collect_num = readNumber(firstNonEmpty(question, ['collect_num', 'collectNum']))
  if (styleTypeOf(question) === 'BTEST' && !Array.isArray(out.btest_answers)) out.btest_answers = []
  return out
}

export const prepareQuestionWindow = (list, richHtml = keepHtml) =>
  Array.isArray(list) ? list.map((question) => prepareQuestionRecord(question, richHtml)) : []
