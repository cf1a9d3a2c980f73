// The simulated-exam pages' rules without a view: the details' rules and
// attempt rows, the result's advice and its buttons, and the two flows that
// start an exam (the details' main button and the result's retake).
import { EXAM_API, checkLastPaper, startExamPaper } from './api/exams.js'
import { navigateByUrl } from './navigation.js'
import { showModal, showToast } from './ui.js'

const isBlank = (value) => value === undefined || value === null || value === ''
const text = (value) => (isBlank(value) ? '' : String(value))

export { EXAM_API }

// The three rules under "注意事项": with a `year` in the query, the daily
// limit; otherwise repeated exams.
export function examRules(query, dayNumber) {
  const first = '1.提交试卷后，显示分数及答案解析'
  const last = '3.考试中途退出会保留做题记录'
  if (!isBlank(query?.year)) return [first, `2.每天每个科目只能进行${text(dayNumber)}次考试`, last]
  return [first, '2.可以多次重复考试，每次考试只有一次交卷机会', last]
}

export const hasPassScore = (record) => !isBlank(record?.pass_scores)

// What an attempt row says at its right: "继续考试 >" for one not handed in
// (status 2), else its score.
export const attemptLabel = (attempt) => (Number(attempt?.status) === 2 ? '继续考试 >' : `${text(attempt?.score)}分 >`)

// The advice blocks of a result: [] or a list of { kind, ... }.
//   points  { points }  "根据您的做题情况，发现你在" points "等知识点可以提升。"
//   bank                "提分建议:" with the 【AI专属题库】 line
//   plain               "提分建议:" with the plain line
// The score is compared as it arrives: a score given as text never equals
// the whole number of full marks.
export function resultAdvice(result) {
  if (!result || Number(result.type) === 36) return []
  const full = Number.parseInt(text(result.total_scores), 10)
  const notFull = result.score !== full
  const points = text(result.error_chapter_points)
  if (points) return notFull ? [{ kind: 'points', points }, { kind: 'bank' }] : [{ kind: 'points', points }]
  return notFull ? [{ kind: 'plain' }] : []
}

export const showBanner = (result) => Boolean(result) && !isBlank(result.banner_image) && Number(result.type) !== 36

// The right button shares when its address is "share" (no action here).
export const isShareButton = (result) => text(result?.right_bnt_url) === 'share'

// start_exam with `params`; opens the exam page on success, shows the
// service's reason otherwise.
export async function startExam(params) {
  const answer = await startExamPaper(params)
  if (answer.ok) {
    if (answer.url) navigateByUrl(answer.url)
    return
  }
  if (answer.reason) showToast(answer.reason)
}

// The details' main button: the running attempt when there is one, else a
// new one.
export function startOrContinue(details, query) {
  if (text(details?.url)) return Promise.resolve(navigateByUrl(details.url))
  return startExam(query)
}

// The result's left button: any address but "restart" is opened; "restart"
// asks check_paper_last, confirms its message when it has one, and starts
// with examination_config_id = its params.
export async function retake(result, query) {
  const url = text(result?.left_bnt_url)
  if (url !== 'restart') {
    if (url) navigateByUrl(url)
    return
  }
  const last = await checkLastPaper(query)
  if (!last.ok) return
  if (last.message) {
    const choice = await showModal('温馨提示', last.message, true, '继续', '取消')
    if (!choice?.confirm) return
  }
  await startExam({ examination_config_id: last.configId })
}
