// The sequence around the questions: the context ids sent with every
// request about a question, the exam mode, and where a loaded window opens.
import { firstNonEmpty, isBlank, readNumber, text } from './fields.js'

// A copy of `params` with the question's chapter and paper ids, each only
// when it is above 0.
export function appendQuestionContextParams(params, question) {
  const out = { ...(params || {}) }
  const chapter = readNumber(firstNonEmpty(question, ['chapter_menu_id', 'chapterMenuId']))
  const paper = readNumber(firstNonEmpty(question, ['examination_paper_id', 'examinationPaperId']))
  if (chapter > 0) out.chapter_menu_id = chapter
  if (paper > 0) out.examination_paper_id = paper
  return out
}

function examModeOfParamData(paramData) {
  const raw = text(paramData).trim()
  if (!raw) return 0
  try {
    const parsed = JSON.parse(raw)
    if (!parsed || typeof parsed !== 'object') return 0
    return readNumber(firstNonEmpty(parsed, ['exam_mode', 'examMode']))
  } catch {
    return 0
  }
}

// The query's exam mode when above 0; else the one inside `param_data` (the
// list's, else the query's); else 0.
export function currentExamMode(query, questionsData) {
  const own = readNumber(firstNonEmpty(query, ['exam_mode', 'examMode']))
  if (own > 0) return own
  const paramData = firstNonEmpty(questionsData, ['param_data']) ?? firstNonEmpty(query, ['param_data', 'paramData'])
  return examModeOfParamData(paramData)
}

// The window position to open at: the question whose `index` is
// `answer_position` - 1, or the one after it when `no_skip_next` is exactly
// 0 and it is not the last loaded; position 0 when there is no such question.
export function chooseStartPosition(questions, answerPosition, noSkipNext) {
  const list = Array.isArray(questions) ? questions : []
  const position = readNumber(answerPosition)
  if (!(position > 0)) return 0
  const at = list.findIndex((q) => q && readNumber(q.index, -1) === position - 1)
  if (at < 0) return 0
  const skip = noSkipNext !== undefined && noSkipNext !== null && noSkipNext !== '' && Number(noSkipNext) === 0
  return skip && at < list.length - 1 ? at + 1 : at
}

// The number shown for a question: its `index` + 1, else (index missing or
// not above 0 once 1 is added) its window position + 1.
export function questionNumber(question, position = 0) {
  const index = question && !isBlank(question.index) ? Number(question.index) : NaN
  if (Number.isFinite(index) && index + 1 > 0) return index + 1
  return readNumber(position) + 1
}
