// The result of a finished set and of a simulated exam: the figures, the
// reset of the answer card, and the exam's subjects, result and details.
import { EXAM_API } from '../exams.js'
import { callApi, callWxcx } from './call.js'

// ---- a chapter's or course's set ----

// `params`: method, exam_mode and param_data of the page's address.
export const nodeRate = (params) => callWxcx('questions/node_result', params)
export const setResult = (params) => callApi('questions/node_result_v3', { ...params })
export const resetCard = (params) => callApi('questions/card_reset', { ...params })

// ---- a simulated exam ----

export const examSubjects = () => callApi(EXAM_API.subjects, {})
export const examResult = (params) => callApi(EXAM_API.result, { ...params })
export const examDetails = (params) => callApi(EXAM_API.details, { ...params })
