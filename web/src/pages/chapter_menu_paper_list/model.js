// The paper list's rules: figures and ids of each paper, which papers are
// open after a load, the address behind each mode.
import { isRecord, nonEmpty, number, text } from '../../core/values.js'

const round2 = (value) => Math.round(value * 100) / 100

export const paperListTitle = (query) => query.title_name || '课程'

// Rates (numbers with at most two decimals; both need every figure above 0)
// and an id for each paper; `offset` is the position of the first one in the
// whole list, so that a paper without id is "menu_" and its position.
export function preparePapers(papers, offset = 0) {
  return (Array.isArray(papers) ? papers : []).map((paper, index) => {
    const p = { ...(isRecord(paper) ? paper : {}) }
    if (!nonEmpty(p.id)) p.id = `menu_${offset + index}`
    const all = number(p.all_num)
    const total = number(p.total_num)
    const right = number(p.right_num)
    const rated = all > 0 && total > 0 && right > 0
    p.complete_rate = rated ? round2((all / total) * 100) : 0
    p.rate = rated ? round2((right / all) * 100) : 0
    return p
  })
}

// Open after a reload: the first paper with a position, else the first.
export function openedPapers(papers) {
  const marked = papers.find((p) => number(p.show_position) > 0) || papers[0]
  return marked ? { [marked.id]: true } : {}
}

// A readPage result made into the page's: prepared papers; the first page
// also resets the open papers; every page brings `not_exam_model`.
export function paperPage(result, kind, loadedCount = 0) {
  if (!result.ok) return result
  const items = preparePapers(result.items, kind === 'first' ? 0 : loadedCount)
  const patch = { not_exam_model: result.body.not_exam_model ?? 0 }
  if (kind === 'first') patch.expandedItems = openedPapers(items)
  return { ...result, items, patch }
}

export const examModeOffered = (notExamModel) => !notExamModel || notExamModel === '0'

// Owned papers open the mode, others the purchase page.
export function paperModeUrl(paper, mode) {
  const owned = number(paper?.has_buy) === 1
  if (!owned) return text(paper?.buy_url)
  return mode === 'exam' ? text(paper?.examination_url) : text(paper?.url)
}
