// The simulated exam's two flows that start a paper: the details' main
// button and the result's retake. They call the service, open pages and ask
// the learner; the rules they follow are in exams.js.
import { checkLastPaper, startExamPaper } from './api/exams.js'
import { navigateByUrl } from './navigation.js'
import { showModal, showToast } from './ui.js'
import { text } from './values.js'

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
