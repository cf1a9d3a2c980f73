// Pictures sent after the record they belong to: one multipart post per
// picture to the app API base, with the session and the client's identity
// as form fields. An upload never fails its caller: an unreadable answer or
// a failed post is no picture ('').
import { platform } from '../../framework/platform/index.js'
import { clientConfig } from '../config/service.js'
import { buildApiUrl } from '../request.js'
import { getDeviceSid } from '../session.js'
import { envelopeBody } from '../envelope.js'

export function uploadForm(fields) {
  return { ...fields, sid: getDeviceSid(), code: clientConfig.code, pf: clientConfig.pf, an: clientConfig.an }
}

// Gives the stored picture's address, or '' when there is none.
export async function uploadPicture(endpoint, name, file, fields, { upload = (options) => platform.uploadFile(options) } = {}) {
  if (!file) return ''
  try {
    const result = await upload({ url: buildApiUrl(endpoint), file, name, formData: uploadForm(fields) })
    const answer = typeof result?.data === 'string' ? JSON.parse(result.data) : result?.data
    const body = envelopeBody(answer)
    if (Number(body.error_code) !== 0) return ''
    return typeof body.image_url === 'string' ? body.image_url : ''
  } catch {
    return ''
  }
}

// Several pictures of one submission, at the same time, fields named
// `<prefix>1`, `<prefix>2`, ... in the order chosen; waits for all.
export function uploadNumbered(endpoint, prefix, files, fields, options) {
  return Promise.all(files.map((file, i) => uploadPicture(endpoint, `${prefix}${i + 1}`, file, fields, options)))
}

// ---- the pictures of each record, named for what they belong to ----

// A rating's and a correction's pictures: correction_image1, 2, ...
export const uploadRatingPictures = (files, recordId) =>
  uploadNumbered('question_scoring_records/update_score', 'correction_image', files, { question_scoring_record_id: recordId })
export const uploadCorrectionPictures = (files, correctionId) =>
  uploadNumbered('chapter_questions/update_correction', 'correction_image', files, { correction_question_id: correctionId })
// A report's pictures: report_image1, 2, ...; `data` names the reported record.
export const uploadReportPictures = (files, data) => uploadNumbered('user_comments/update_report', 'report_image', files, { data })
// A note's picture; `fields`: user_note_id, and user_comment_id when the note
// was published as a comment too.
export const uploadNotePicture = (file, fields) => uploadPicture('user_notes/update_image', 'user_note_image', file, fields)
export const uploadCommentPicture = (file, commentId) => uploadPicture('user_comments/update_image', 'user_comment_image', file, { user_comment_id: commentId })
export const uploadReplyPicture = (file, replyId) =>
  uploadPicture('user_comment_replies/update_image', 'user_comment_reply_image', file, { user_comment_reply_id: replyId })
