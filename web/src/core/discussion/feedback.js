// Feedback on a question: the subjects of the correction and rating drawers,
// their checks, and what a correction's answer hands back to the page.
import { text } from '../engine/fields.js'

export const FEEDBACK_SUBJECTS = Object.freeze({
  1: { title: '纠错反馈', placeholder: '请说明具体的错误并提供相关教材图片', extra: '', defaultKind: 0 },
  2: { title: '反馈', placeholder: '请描述解析没有看懂的原因，提交后，老师会尽快回复', extra: '', defaultKind: 0, rating: '请描述评分的原因或者解析优化建议' },
  3: { title: '反馈', placeholder: '请描述考点无帮助的原因，提交后，老师会尽快回复', extra: 'chapter_point_id', defaultKind: 30 },
  4: {
    title: '反馈',
    placeholder: '请描述口诀无帮助的原因，提交后，老师会尽快回复',
    extra: 'recite_book_point_id',
    defaultKind: 40,
    rating: '请描述评分的原因或者记忆口诀优化建议',
  },
})

export const subjectOf = (errorType) => FEEDBACK_SUBJECTS[Number(errorType)] || FEEDBACK_SUBJECTS[1]

export const MAX_FEEDBACK_PICTURES = 4

// The first refusal of a correction, or '' when it may be sent.
export function correctionRefusal({ kinds, kind, remark, errorType, questionId, pointId, mnemonicId }) {
  if (kinds.length > 0 && !kind) return '请选择问题类型'
  if (!text(remark).trim()) return '请输入问题内容'
  const type = Number(errorType)
  if (!text(questionId) || (type === 3 && !text(pointId)) || (type === 4 && !text(mnemonicId))) return '参数缺失'
  return ''
}

export function correctionParams({ kinds, kind, remark, errorType, questionId, pointId, mnemonicId }) {
  const subject = subjectOf(errorType)
  const params = { remark: text(remark).trim(), chapter_question_id: questionId, type: kinds.length > 0 && kind ? Number(kind.type) : subject.defaultKind }
  if (Number(errorType) === 3) params.chapter_point_id = pointId
  if (Number(errorType) === 4) params.recite_book_point_id = mnemonicId
  return params
}

export const correctionMessages = (body) => (Array.isArray(body?.message) ? body.message : Array.isArray(body?.result) ? body.result : [])

export function ratingRefusal({ stars, remark, errorType, questionId, mnemonicId }) {
  if (!(stars >= 1)) return '请选择评分'
  if (stars < 5 && !text(remark).trim()) return '请输入内容'
  if (!text(questionId)) return '参数缺失'
  if (Number(errorType) === 4 && !text(mnemonicId)) return '缺少记忆口诀信息'
  return ''
}

export function ratingParams({ stars, remark, errorType, questionId, mnemonicId }) {
  const params = { remark: text(remark).trim(), chapter_question_id: questionId, raring: stars }
  if (Number(errorType) === 4) params.recite_book_point_id = mnemonicId
  return params
}

// The mark a successful correction or rating leaves on the question.
export const correctionMark = (errorType) => ({ 2: '_explain_unhelp', 4: '_recite_unhelp' })[Number(errorType)] || ''
export const ratingMark = (errorType) => ({ 2: '_explain_rating', 4: '_recite_rating' })[Number(errorType)] || ''

export const clampDemand = (value) => Math.min(5, Math.max(1, Math.round(Number(value) || 1)))
