// The practice calls: the question list and everything sent about one
// question while it is answered (answer, redo, favourite, type help), the
// passage between windows (node report) and the answer card with its two
// resets. Each reads its envelope once (callApi); names that come spelled
// two ways are read here so the callers see one.
import { callApi, callWxcx } from './call.js'

const textOf = (value) => (typeof value === 'string' ? value : '')
const shown = (value) => (value === undefined || value === null || value === '' ? '' : String(value))

// One window of a question sequence.
export const listQuestions = (params) => callApi('questions/list', { ...params })

// An answer; its result is not read, but the call is made at once so answers
// leave in the order they were given.
export const sendAnswer = (params) => callApi('questions/answer_question', params)

export const resetQuestion = (params) => callApi('questions/reset_single_question', params)

// Adds or removes a favourite (the service reads it as a GET).
export const collectQuestion = (params) => callApi('collect_questions/collect', params, { method: 'GET' })

// The description of a question's type: { ...envelope, explanation }.
export async function questionTypeExplanation(params) {
  const answer = await callApi('chapter_questions/style_explains', params)
  return { ...answer, explanation: answer.ok ? shown(answer.body.style_explains) : '' }
}

// The report of a finished window before the next one is loaded.
export const reportWindow = (params) => callApi('questions/node_result_v2', params)

// The two resets offered from the answer card; `url` is where to go after.
async function withUrl(answer) {
  const settled = await answer
  return { ...settled, url: textOf(settled.body.url) }
}
export const resetWrongAnswers = (params) => withUrl(callApi('questions/error_reset', params))
export const clearAnswerCard = (params) => withUrl(callApi('questions/card_reset', params))

// One page of the answer card around `current_position`.
export const answerCardPage = (params) => callApi('questions/card', params)

// A study setting changed in the settings panel (not read).
export const saveStudySetting = (event) => callApi('users/user_app_setting', event)

// The share prompt of a list answer was shown (not read; the older form).
export const reportSharePrompt = () => callWxcx('shares/applet_detail', { share_type: 42, share_source: 3, data: encodeURIComponent('{}') })
