// The result of a finished set: its figures and the reset of its answer card.
// (A simulated exam's subjects, result and details are in exams.js.)
import { callApi, callWxcx } from './call.js'

// `params`: method, exam_mode and param_data of the page's address.
export const nodeRate = (params) => callWxcx('questions/node_result', params)
export const setResult = (params) => callApi('questions/node_result_v3', { ...params })
export const resetCard = (params) => callApi('questions/card_reset', { ...params })
