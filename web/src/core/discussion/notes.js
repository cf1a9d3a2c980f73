// The learner's notes on a question: the editor's kinds and what is sent,
// the picture kept on an edit, the list's paging rules.
import { firstNonEmpty, readNumber, text } from '../engine/fields.js'
import { stripHtmlText } from './text.js'

export const NOTE_TEXTS = Object.freeze({
  empty: '请输入笔记内容',
  saveFailed: '笔记保存失败',
  saved: '笔记已保存',
  updateFailed: '笔记更新失败',
  updated: '笔记已更新',
  loadFailed: '笔记加载失败',
  deleteFailed: '删除失败',
  deleted: '删除成功',
  noQuestion: '当前题目无笔记',
  copied: '复制成功',
})

// Editor note types: 1 plain, 2 quoting the analysis, 4 quoting the mnemonic.
export const NOTE_PLAIN = 1
export const NOTE_EXPLAIN = 2
export const NOTE_MNEMONIC = 4

// Taps on text right after a tap on a picture belong to the picture.
export const PICTURE_TAP_GUARD_MS = 350
export const tapFollowsPicture = (lastPictureTapAt, now) => lastPictureTapAt > 0 && now - lastPictureTapAt < PICTURE_TAP_GUARD_MS

// The fields of user_notes/create_note_v2 beyond the context ids.
export function createNoteParams({ questionId, paramData, describe, publish, noteType, quoteAttached, mnemonicId }) {
  const params = {
    chapter_question_id: questionId,
    param_data: paramData ?? '',
    describe,
    synchronous_comment: publish ? 1 : 0,
  }
  if (quoteAttached && noteType === NOTE_EXPLAIN) params.refer_type = 1
  if (quoteAttached && noteType === NOTE_MNEMONIC) {
    params.refer_type = 3
    if (text(mnemonicId)) params.recite_book_point_id = mnemonicId
  }
  return params
}

// The picture of an edited note: { upload: file } for a new local one,
// { keep: address } for any address, {} for none (then del_image 1).
export function editedPicture(picture) {
  if (!picture) return {}
  if (typeof picture === 'string') return { keep: picture }
  return { upload: picture }
}

export const notesHasMore = (page, totalPages) => totalPages > 0 && page < totalPages

// The scroll rule of the list: within 100 px of the end, or scrolled at all
// with less than 1200 px left; at most once every 300 ms.
export function notesScrollWantsMore({ scrollTop, scrollHeight, clientHeight }, lastAt, now) {
  if (now - lastAt < 300) return false
  const left = scrollHeight - scrollTop - clientHeight
  return left <= 100 || (scrollTop > 0 && left < 1200)
}

// The quotes offered by a tap on the analysis or the mnemonic text.
export function explainQuote(q) {
  const rich = text(firstNonEmpty(q, ['pure_explain', 'explain'])).trim()
  return { rich, plain: stripHtmlText(rich) }
}

export function mnemonicId(q) {
  const point = q?.recite_book_point || q?.reciteBookPoint
  return text(firstNonEmpty(point && typeof point === 'object' ? point : {}, ['id']) ?? firstNonEmpty(q, ['recite_book_point_id', 'reciteBookPointId'])).trim()
}

export function mnemonicQuote(q, title, content) {
  const body = text(content).trim()
  const rich = (text(title) ? `${text(title)} ${body}` : body).trim()
  return { rich, plain: stripHtmlText(rich) }
}

export const noteRecord = (note) => ({
  ...note,
  note_id: text(firstNonEmpty(note, ['note_id', 'noteId'])),
  describe: text(note?.describe),
  image_url: text(firstNonEmpty(note, ['image_url', 'imageUrl'])),
  created_at_text: text(firstNonEmpty(note, ['created_at_text', 'createdAtText'])),
  refer_data: note?.refer_data || note?.referData || null,
})

export const totalPagesOf = (body) => readNumber(body?.total_page)
