// The simulated-exam calls: the subjects, an exam's details, starting one,
// the last-paper check before a retake, the result, and, during a paper, the
// hand-in check and the hand-in. Each reads its envelope once (callApi).
import { callApi } from './call.js'

export const EXAM_API = Object.freeze({
  subjects: 'simulated_examination_papers/examination_subjects',
  details: 'simulated_examination_papers/details',
  start: 'simulated_examination_papers/start_exam',
  result: 'simulated_examination_papers/complete_result_v2',
  checkLast: 'simulated_examination_papers/check_paper_last',
  inspect: 'simulated_examination_papers/submission_inspection',
  handIn: 'simulated_examination_papers/hand_examination_paper',
})

const textOf = (value) => (value === undefined || value === null ? '' : String(value))

export const examSubjects = (params) => callApi(EXAM_API.subjects, { ...params })
export const examDetails = (params) => callApi(EXAM_API.details, { ...params })
export const examResult = (params) => callApi(EXAM_API.result, { ...params })

// Starts an exam: { ...envelope, url } (the exam page to open).
export async function startExamPaper(params) {
  const answer = await callApi(EXAM_API.start, { ...params })
  return { ...answer, url: textOf(answer.body.url) }
}

// Before a retake: { ...envelope, message, configId }.
export async function checkLastPaper(query) {
  const answer = await callApi(EXAM_API.checkLast, { ...query })
  return { ...answer, message: textOf(answer.body.message), configId: answer.body.params }
}

// How many questions are left unanswered: { ...envelope, notDone }.
export async function inspectPaper(params) {
  const answer = await callApi(EXAM_API.inspect, params)
  return { ...answer, notDone: answer.body.not_done_num }
}

// Hands the paper in: { ...envelope, url } (the result page).
export async function handInPaper(params) {
  const answer = await callApi(EXAM_API.handIn, params)
  return { ...answer, url: typeof answer.body?.url === 'string' ? answer.body.url : '' }
}
