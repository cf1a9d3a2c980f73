// The calls made from a question's panels: its comments and their replies,
// likes, reports and deletions; the learner's notes; corrections, ratings and
// "useful" marks; the key points and their favourites. Each reads its
// envelope once (callApi); records the service names two ways (users_comment
// or user_comment, ...) come back under one name.
import { callApi } from './call.js'

// the first name that holds anything, copied when it is a record
const record = (first, second) => {
  const made = first || second
  return made && typeof made === 'object' ? { ...made } : null
}
const list = (...candidates) => {
  const found = candidates.find((value) => Array.isArray(value))
  return found || []
}

// ---- comments ---------------------------------------------------------------
export const commentsPage = (params) => callApi('user_comments/more_list', params)
export const repliesPage = (commentId, page) => callApi('user_comment_replies/list', { user_comment_id: commentId, page })
export const likeComment = (commentId) => callApi('user_comments/like_comment', { comment_id: commentId })
export const likeReply = (replyId) => callApi('user_comment_replies/like_user_comment_reply', { user_comment_reply_id: replyId })
export const deleteComment = (commentId) => callApi('user_comments/delete_comment', { comment_id: commentId })
export const deleteReply = (replyId) => callApi('user_comment_replies/delete', { user_comment_reply_id: replyId })
export const reportComment = (params) => callApi('user_comments/report', params)

// { ...envelope, comment } (a copy, or null)
export async function createComment(params) {
  const answer = await callApi('user_comments/create_comment', params)
  return { ...answer, comment: record(answer.body.users_comment, answer.body.user_comment) }
}

// { ...envelope, reply } (a copy, or null)
export async function createReply(params) {
  const answer = await callApi('user_comment_replies/create', params)
  return { ...answer, reply: record(answer.body.user_comment_reply, answer.body.userCommentReply) }
}

// ---- notes ------------------------------------------------------------------
// { ...envelope, notes }
export async function notesPage(params) {
  const answer = await callApi('user_notes/list', params)
  return { ...answer, notes: list(answer.body.user_notes) }
}
export const deleteNote = (noteId) => callApi('user_notes/delete_note', { note_id: noteId })
export const updateNote = (params) => callApi('user_notes/update_note', params)

// { ...envelope, note, comment } (copies, or null)
export async function createNote(params) {
  const answer = await callApi('user_notes/create_note_v2', params)
  return {
    ...answer,
    note: record(answer.body.user_note, answer.body.users_note),
    comment: record(answer.body.user_comment, answer.body.users_comment),
  }
}

// ---- feedback ---------------------------------------------------------------
// The kinds a correction of `errorType` may name: { ...envelope, kinds }.
export async function correctionKinds(errorType) {
  const answer = await callApi('chapter_questions/correction_list', { error_type: errorType })
  return { ...answer, kinds: answer.ok ? list(answer.body.corrections || answer.body.correction_list) : [] }
}

// { ...envelope, correctionId }
export async function sendCorrection(params) {
  const answer = await callApi('chapter_questions/correction', params)
  return { ...answer, correctionId: answer.body.correction_question_id }
}

// { ...envelope, recordId }
export async function sendRating(params) {
  const answer = await callApi('question_scoring_records/score', params)
  return { ...answer, recordId: answer.body.question_scoring_record_id || answer.body.questionScoringRecordId }
}

export const reportUseful = (params) => callApi('chapter_questions/useful_reporting', params)

// ---- key points -------------------------------------------------------------
// { ...envelope, points, url }
export async function keyPoints(questionIds, testId) {
  const answer = await callApi('chapter_points/detail_list', { chapter_question_ids: questionIds, test_id: testId })
  const url = answer.body.url
  return {
    ...answer,
    url: url === undefined || url === null ? '' : String(url),
    points: list(answer.body.e_book_points).map((point) => ({ ...point })),
  }
}
export const collectKeyPoint = (params) => callApi('collect_chapter_points/collect', params)
