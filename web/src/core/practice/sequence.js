// The rules of a question sequence without a view: what the query makes of
// a practice page, where a loaded window opens, when moving past the loaded
// window ends the sequence, offers a summary or loads the next window, the
// addresses and parameters of each of those, and what counts as a forward
// swipe.
import { chooseStartPosition, readNumber } from '../engine/index.js'

import { isBlank } from '../values.js'
const toInt = (value) => {
  const n = Number.parseInt(String(value ?? ''), 10)
  return Number.isNaN(n) ? 0 : n
}

export const DAILY_METHOD = 'daily_exercise_questions'
export const NO_QUESTIONS_TEXT = '暂无试题'
export const LOAD_FAILED_TEXT = '加载失败'
export const REPORT_FAILED_TEXT = '上报失败'
export const AUTO_NEXT_MS = 300

// Forward-swipe thresholds: the pager's own shift report, and the touch or
// mouse drag measured by the page.
export const PAGER_SHIFT_PX = 12
export const DRAG_SHIFT_PX = 25

export function queryExamMode(params) {
  const p = params || {}
  return toInt(isBlank(p.exam_mode) ? p.examMode : p.exam_mode)
}

export const isDaily = (params) => params?.method === DAILY_METHOD

// page_type, exam_style, the reading-mode switch and the card button, all
// from the query alone.
export function pageKind(params) {
  const p = params || {}
  const mode = queryExamMode(p)
  let pageType = 0
  if (p.method === 'user_questions') pageType = toInt(p.type)
  else if (mode === 5) pageType = 7
  return {
    page_type: pageType,
    exam_style: isDaily(p) ? 'daily' : mode === 5 ? 'explain' : 'vip',
    show_reading_mode_toggle: !(pageType === 7 || pageType < 0),
    show_card: mode !== 4,
  }
}

// The number shown for the question at window position `position`.
export function questionNumber(question, position) {
  const n = toInt(question?.index) + 1
  return question && !isBlank(question.index) && n > 0 ? n : position + 1
}

const totalEntries = (questionsData) => toInt(questionsData?.total_entries)

// Passing the last loaded question ends the sequence when it was the last of
// the whole sequence, and always in the daily exercise.
export function isSequenceEnd(question, questionsData, params) {
  if (isDaily(params)) return true
  return toInt(question?.index) + 1 >= totalEntries(questionsData)
}

function switchValue(value) {
  return isBlank(value) ? null : toInt(value)
}

// Whether the ten-question summary applies to `question` (the last loaded).
export function nodeSummaryApplies(question, questionsData, params) {
  if (isDaily(params)) return false
  const data = questionsData || {}
  const fromList = switchValue(isBlank(data.is_show_node) ? data.isShowNode : data.is_show_node)
  const fromQuestion = switchValue(isBlank(question?.is_show_node) ? question?.isShowNode : question?.is_show_node)
  const on = fromList ?? fromQuestion ?? 1
  if (on !== 1) return false
  const number = toInt(question?.index) + 1
  if (number <= 0 || number % 10 !== 0) return false
  const total = totalEntries(data)
  return total === 0 || number < total
}

// What passing the last loaded question does: 'end', 'summary' or 'load'.
export function passDecision(question, questionsData, params, { nodeExplain }) {
  if (isSequenceEnd(question, questionsData, params)) return 'end'
  if (nodeExplain && nodeSummaryApplies(question, questionsData, params)) return 'summary'
  return 'load'
}

function splitAddress(address) {
  const text = String(address ?? '')
  const at = text.indexOf('?')
  const path = at >= 0 ? text.slice(0, at) : text
  const pairs =
    at >= 0
      ? text
          .slice(at + 1)
          .split('&')
          .filter(Boolean)
      : []
  return {
    path,
    pairs: pairs.map((pair) => {
      const eq = pair.indexOf('=')
      return eq < 0 ? [pair, ''] : [pair.slice(0, eq), pair.slice(eq + 1)]
    }),
  }
}

const listParamData = (questionsData) => (isBlank(questionsData?.param_data) ? '' : String(questionsData.param_data))

// The address of the result (or summary) page: the page's parameters with the
// sequence's param_data (and close=1 for a summary), overlaid by the query of
// the list's url. The page's values are decoded texts and are encoded here;
// the url's query is kept as the service wrote it. '' without a url.
export function resultAddress(params, questionsData, { close = false } = {}) {
  const url = typeof questionsData?.url === 'string' ? questionsData.url.trim() : ''
  if (!url) return ''
  const { path, pairs } = splitAddress(url)
  const merged = new Map()
  const own = { ...(params || {}), param_data: listParamData(questionsData) }
  if (close) own.close = 1
  for (const [name, value] of Object.entries(own)) {
    merged.set(name, encodeURIComponent(isBlank(value) ? '' : String(value)))
  }
  for (const [name, value] of pairs) {
    let key = name
    try {
      key = decodeURIComponent(name)
    } catch {
      // keep the name as written
    }
    merged.delete(key)
    merged.set(key, value)
  }
  const query = [...merged].map(([name, value]) => `${encodeURIComponent(name)}=${value}`).join('&')
  return query ? `${path}?${query}` : path
}

// Where a loaded window opens. Appending at the first new question: the
// question of the combined window whose `index` is the first new one's (the
// last such one); otherwise the service's answer_position rule.
export function windowStart(list, body, { append, firstNew }) {
  if (append) {
    const want = readNumber(firstNew?.index, NaN)
    let at = -1
    list.forEach((q, i) => {
      if (readNumber(q?.index, NaN) === want) at = i
    })
    return Math.max(0, at)
  }
  return chooseStartPosition(list, body?.answer_position, body?.no_skip_next)
}

// Parameters of the window after `question` (its index + 2 is the 1-based
// position of the next question).
export function nextWindowParams(params, questionsData, question) {
  return { ...(params || {}), param_data: listParamData(questionsData), answer_position: toInt(question?.index) + 2 }
}

// Parameters of the backward reload from the first loaded question: its
// index is the 1-based position of the question before it.
export function backwardParams(params, questionsData, question) {
  return { ...(params || {}), param_data: listParamData(questionsData), answer_position: toInt(question?.index) }
}

// Parameters of the node report sent before the next window is loaded.
export function nodeReportParams(params, questionsData, question, contextIds) {
  const out = { ...(params || {}) }
  delete out.answer_position
  return { ...out, chapter_question_id: question?.id, param_data: listParamData(questionsData), ...(contextIds || {}) }
}

// A forward swipe moves left: the pager reported a shift of at least 12 px to
// the left, larger than its vertical shift, or the touch or drag went at
// least 25 px left, further than it went vertically.
export function isForwardSwipe({ pagerDx, pagerDy, dragDx, dragDy } = {}) {
  const pager = Number.isFinite(pagerDx) && pagerDx <= -PAGER_SHIFT_PX && Math.abs(pagerDx) > Math.abs(Number(pagerDy) || 0)
  const drag = Number.isFinite(dragDx) && dragDx <= -DRAG_SHIFT_PX && Math.abs(dragDx) > Math.abs(Number(dragDy) || 0)
  return pager || drag
}

// Parameters with which the answer card opens: the page's, at the current
// position, in the sequence's exam mode.
export function cardOpenParams(params, question, examMode) {
  return { ...(params || {}), answer_position: toInt(question?.index) + 1, exam_mode: examMode }
}

// The three slides that carry content: the current one and its neighbours.
export function isDrawnSlide(position, current) {
  return Math.abs(position - current) <= 1
}
