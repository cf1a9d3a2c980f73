// The answer card's rules without a view: merging the service's card pages
// around the current position, the paging flags, the figures of the head,
// which redo actions are offered, and the gestures that ask for earlier
// positions.

import { isBlank } from '../values.js'

export const CARD_MESSAGE_MS = 1800
export const REFRESH_NEAR_TOP_PX = 80
export const PULL_REFRESH_PX = 80
export const AT_TOP_PX = 2
export const WHEEL_REFRESH_SUM = 20
export const NO_WRONG_TEXT = '没有错题，无需重做'
export const CLEAR_DEFAULT_TEXT = '确定要清除本章做题记录吗？清除后无法恢复了，请谨慎操作'

const REDO_ERROR_METHODS = ['chapter_questions', 'sub_type_chapter_questions', 'year_questions']

// The held list and a new page, joined by mode ("append": held then new,
// "prepend": new then held, "replace": new only); entries without a position
// are dropped and a position seen before is kept only the first time.
export function mergeCardList(held, incoming, mode) {
  const fresh = Array.isArray(incoming) ? incoming : []
  const old = Array.isArray(held) ? held : []
  const joined = mode === 'append' ? [...old, ...fresh] : mode === 'prepend' ? [...fresh, ...old] : [...fresh]
  const seen = new Set()
  const out = []
  for (const entry of joined) {
    if (!entry || isBlank(entry.answer_position)) continue
    const key = String(entry.answer_position)
    if (seen.has(key)) continue
    seen.add(key)
    out.push(entry)
  }
  return out
}

const pageNumber = (body, snake, camel) => {
  const value = isBlank(body?.[snake]) ? body?.[camel] : body[snake]
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

// The paging flags after an answer: earlier pages exist unless this is the
// first page, later ones while this page is before the last.
export function pagingAfter(body, { hasPrevious, hasNext }) {
  const current = pageNumber(body, 'current_page', 'currentPage')
  const total = pageNumber(body, 'total_page', 'totalPage')
  return {
    hasPrevious: current > 0 ? current > 1 : hasPrevious,
    hasNext: total > 0 && current > 0 ? current < total : hasNext,
  }
}

// cardData after a successful answer: the whole answer, its list the merge.
export function applyCardPage(cardData, body, mode) {
  const held = Array.isArray(cardData?.card_list) ? cardData.card_list : []
  return { ...(body || {}), card_list: mergeCardList(held, body?.card_list, mode) }
}

const position = (entry) => Number(entry?.answer_position) || 0

// The position after the last held entry (0 with nothing held), or null when
// it lies beyond the sequence.
export function nextCardPosition(list, totalEntries) {
  const held = Array.isArray(list) ? list : []
  const next = held.length ? position(held[held.length - 1]) + 1 : 0
  return next > (Number(totalEntries) || 0) ? null : next
}

// The position before the first held entry, or null when there is none.
export function previousCardPosition(list) {
  const held = Array.isArray(list) ? list : []
  const previous = held.length ? position(held[0]) - 1 : 0
  return previous > 0 ? previous : null
}

export function cardFigures(cardData) {
  const right = Number(cardData?.right_num) || 0
  const wrong = Number(cardData?.error_num) || 0
  const answered = right + wrong
  return {
    answered,
    accuracy: answered > 0 ? ((right / answered) * 100).toFixed(2) : '0.00',
    right,
    wrong,
    unfinished: Number(cardData?.unfinish_num) || 0,
  }
}

export function cardExamMode(requestParams) {
  const p = requestParams || {}
  const n = Number(isBlank(p.exam_mode) ? p.examMode : p.exam_mode)
  return Number.isFinite(n) ? n : 0
}

// "错题重做" and "清空重做" are offered only in a mode that keeps a record
// the learner may redo; the first also only for chapter-like sequences.
export function redoActions(requestParams) {
  const mode = cardExamMode(requestParams)
  const allowed = mode > 0 && mode !== 6
  const method = String(requestParams?.method ?? '')
  return { redoError: allowed && REDO_ERROR_METHODS.includes(method), clear: allowed }
}

// Circle look of one entry: 1 right, 0 wrong, -1 not answered, else empty.
export function cardEntryStyle(status) {
  const n = Number(status)
  if (isBlank(status) || !Number.isFinite(n)) return 'empty'
  if (n === 1) return 'right'
  if (n === 0) return 'wrong'
  if (n === -1) return 'none'
  return 'empty'
}

// The wheel turned while the grid is at its top: the movement is summed in
// absolute value; at WHEEL_REFRESH_SUM the sum restarts and earlier positions
// are asked for. Gives { sum, refresh }.
export function wheelStep(sum, { deltaY, wheelDelta, atTop, triggered, hasPrevious }) {
  if (!atTop) return { sum: 0, refresh: false }
  const movement = Number(deltaY) || -(Number(wheelDelta) || 0)
  if (!movement) return { sum: 0, refresh: false }
  if (triggered || !hasPrevious) return { sum, refresh: false }
  const next = sum + Math.abs(movement)
  if (next >= WHEEL_REFRESH_SUM) return { sum: 0, refresh: true }
  return { sum: next, refresh: false }
}

// A touch that began with the grid at its top and was released after moving
// at least PULL_REFRESH_PX down.
export function touchPullRefreshes(startTop, startY, endY) {
  return startTop <= AT_TOP_PX && endY - startY >= PULL_REFRESH_PX
}
