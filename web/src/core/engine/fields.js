// Reading a question record. The service spells many fields two ways (snake
// case and a camel-case twin) and leaves others empty; every read here takes
// the first non-empty of a fixed list of names, in that order.

// The generic readers live with the other value helpers; the engine's
// modules keep importing them from here.
export { isBlank, text, firstNonEmpty, firstText, readFlag, readNumber } from '../values.js'
import { firstNonEmpty, firstText, text } from '../values.js'

// Media and analysis addresses, first non-empty of their names.
export const QUESTION_AUDIO_FIELDS = ['question_audio_url', 'questionAudioUrl', 'audio_url', 'question_audio']
export const QUESTION_VIDEO_FIELDS = ['question_video_url', 'questionVideoUrl', 'video_url', 'question_video']
export const EXPLAIN_VIDEO_FIELDS = ['explain_video', 'explain_video_url', 'explain_video_web_url', 'explainVideo', 'video_web_url']
export const EXPAND_URL_FIELDS = ['expand_content_url', 'expand_url', 'chapter_point_url', 'e_book_point_url']
export const EXPAND_CONTENT_FIELDS = ['expand_content', 'expand_explain_content', 'chapter_point_content']
const EXPAND_PRESENCE_FIELDS = [
  'expand_content',
  'expand_explain_content',
  'chapter_point_content',
  'expand_content_url',
  'expand_url',
  'chapter_point_url',
  'e_book_point_url',
  'expand_title',
]
export const MNEMONIC_CONTENT_FIELDS = ['recite_book_point_content', 'mnemonic_content']
export const MNEMONIC_URL_FIELDS = ['recite_book_point_url', 'mnemonic_url']

export const questionAudioUrl = (q) => firstText(q, QUESTION_AUDIO_FIELDS)
export const questionVideoUrl = (q) => firstText(q, QUESTION_VIDEO_FIELDS)
export const explainVideoUrl = (q) => firstText(q, EXPLAIN_VIDEO_FIELDS)

// The analysis: `pure_explain` is preferred to `explain`.
export const analysisHtml = (q) => firstText(q, ['pure_explain', 'pureExplain', 'explain'])
export const hitDetailHtml = (q) => firstText(q, ['hit_detail', 'hitDetail'])
export const otherOptionsHtml = (q) => firstText(q, ['expand_explain_content', 'expandExplainContent'])
export const otherOptionsTitle = (q) => firstText(q, ['expand_explain_title', 'expandExplainTitle']) || '其他选项解析'
export const updateContentText = (q) => firstText(q, ['update_content', 'updateContent'])

// The model answer of a text type: `answer`, else `subjective_answer`.
export const modelAnswerHtml = (q) => firstText(q, ['answer', 'subjective_answer', 'subjectiveAnswer'])

export function mnemonicRecord(q) {
  const point = firstNonEmpty(q, ['recite_book_point', 'reciteBookPoint'])
  return point && typeof point === 'object' ? point : null
}

export const mnemonicTitle = (q) => text(mnemonicRecord(q)?.title)

// The mnemonic text: its own fields first, then the content of the record.
export function mnemonicContent(q) {
  return firstText(q, MNEMONIC_CONTENT_FIELDS) || text(mnemonicRecord(q)?.content)
}

export const mnemonicUrl = (q) => firstText(q, MNEMONIC_URL_FIELDS)

export function hasMnemonic(q) {
  return Boolean(firstText(q, [...MNEMONIC_CONTENT_FIELDS, ...MNEMONIC_URL_FIELDS]) || mnemonicTitle(q))
}

// The mnemonic id: the record's id, else the id field, as trimmed text.
export function mnemonicId(q) {
  const fromRecord = text(mnemonicRecord(q)?.id).trim()
  return fromRecord || firstText(q, ['recite_book_point_id', 'reciteBookPointId']).trim()
}

export const hasExpand = (q) => Boolean(firstText(q, EXPAND_PRESENCE_FIELDS))
export const expandTitle = (q) => firstText(q, ['expand_title', 'expandTitle'])
export const expandHeading = (q) => (expandTitle(q) ? `拓展：${expandTitle(q)}` : '拓展')
