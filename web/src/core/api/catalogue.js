// The catalogue's calls: the examination tree and search, the switch of the
// current examination, the home answers, the question banks, the
// daily-exercise courses and the progress and paper lists.
import { apiClient } from '../request.js'
import { readEnvelope } from '../envelope.js'
import { callApi, callWxcx } from './call.js'
import { isRecord, text } from '../values.js'

// ---- examinations ----

export const categoryMenus = () => callWxcx('categories/menu_v2', {}, { method: 'GET' })
export const searchExaminations = (name) => callWxcx('examinations/index', { name }, { method: 'GET' })

function looksLike404(response) {
  const body = response?.data
  if (!isRecord(body)) return false
  return Number(response.statusCode) === 404 || text(body.error_reason).includes('404') || text(response.errMsg).includes('404')
}

// The switch of the current examination: the second endpoint when the first
// is not there. Gives the envelope (an answer without a code is a switch that
// went through), or null when the answer is no record at all.
export async function changeExamination(params, transport = apiClient) {
  let response = await transport.getApiRequest('home/change_examination_code1_v4', params)
  if (looksLike404(response)) response = await transport.getApiRequest('home/change_examination_code2_v4', params)
  if (!isRecord(response?.data)) return null
  return readEnvelope(response.data, { missingCode: 0 })
}

// ---- home and the question banks ----

// The home answers leave the code out when all went well.
export const homeIndex = (params) => callApi('home_uni/index', params, { method: 'GET', missingCode: 0 })
export const homeExamMenus = () => callApi('home_uni/exam_menu', { show_vip_course: 1 }, { method: 'GET', missingCode: 0 })
// The update answer leaves the code out when all went well.
export const checkUpdate = (params) => callApi('home_uni/check_update_v2', params, { method: 'GET', missingCode: 0 })
export const examMenus = () => callApi('home/exam_menu_v6', {}, { method: 'GET' })

// ---- daily exercise ----

export const dailyExerciseCourses = () => callWxcx('questions/daily_exercise_course', {})
// `courseIds`: the form the service reads ("1,2,").
export const setDailyExerciseCourses = (courseIds) => callWxcx('questions/set_daily_exercise_course', { course_ids: courseIds })

// ---- progress and paper lists (one page each) ----

export const courseList = (params, page) => callApi('courses/list_v5', { ...params, page })
export const chapterList = (params, page) => callApi('chapter_menus/index_v5', { ...params, page })
export const wrongChapterList = (params, page) => callApi('user_questions/chapter_index', { ...params, page })
export const chapterPaperList = (params, page) => callApi('chapter_menus/list_old_exam', { ...params, page })
export const coursePaperList = (params, page) => callApi('courses/list_old_exam', { ...params, page })
