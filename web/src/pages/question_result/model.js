// What the result page draws from the service's result answer: the figure
// (a score for a paper, else an accuracy), the counts, the grid and up to two
// buttons chosen by the service.

const filled = (value) => value !== undefined && value !== null && String(value) !== ''

// Grid colour of one position: 1 right, -1 not answered, anything else wrong.
export function cardStyle(status) {
  const n = Number(status)
  if (n === 1) return 'right'
  if (n === -1) return 'no-answer'
  return 'wrong'
}

export function resultFigure(result) {
  const r = result || {}
  if (Number(r.is_paper) === 1) {
    return {
      paper: true,
      value: filled(r.right_num) ? r.right_num : 0,
      total: filled(r.total_scores) ? r.total_scores : 0,
      pass: filled(r.pass_scores) ? r.pass_scores : null,
    }
  }
  return { paper: false, value: filled(r.right_rate) ? r.right_rate : 0 }
}

export function resultCounts(result) {
  const r = result || {}
  const count = (value) => (filled(value) ? value : 0)
  return { right: count(r.right_num), wrong: count(r.error_num), none: count(r.un_finish_num) }
}

export function resultCards(result) {
  const list = Array.isArray(result?.cards) ? result.cards : []
  return list.map((card) => ({
    number: card?.answer_position ?? '',
    style: cardStyle(card?.status),
    url: typeof card?.url === 'string' ? card.url : '',
  }))
}

// The buttons shown, left then right; the left one is outlined, the right one
// filled, and a lone button takes the whole width.
export function resultButtons(result) {
  const r = result || {}
  const buttons = []
  const add = (text, action, look) => {
    if (filled(text)) buttons.push({ text: String(text), action: filled(action) ? String(action) : '', look })
  }
  add(r.left_button_text, r.left_button_url, 'outline')
  add(r.right_button_text, r.right_button_url, 'filled')
  return buttons.map((button) => ({ ...button, wide: buttons.length === 1 }))
}

// "restart", "share", an address, or nothing for an empty action.
export function buttonAction(action) {
  if (action === 'restart') return { kind: 'restart' }
  if (action === 'share') return { kind: 'share' }
  if (filled(action)) return { kind: 'open', url: action }
  return { kind: 'none' }
}
