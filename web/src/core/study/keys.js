// Keyboard-first answering on the question pages: which key does what. The
// page turns an action into the very call its matching tap makes.
//
//   A–H or 1–8   choose that option (a BTEST: in the sub-item being answered)
//   Enter        " 确认回答 " (a multiple choice, a BTEST), also from the
//                answer's own controls; other focused controls keep Enter
//   ← / →        "上一题" / "下一题"
//   Esc          closes the open panel
//   ?            shows or hides the list of keys
import { isTextEntry } from '../../framework/keyboard.js'

export const KEY_HELP = Object.freeze([
  { keys: 'A–H / 1–8', text: '选择对应选项' },
  { keys: 'Enter', text: '确认回答' },
  { keys: '← / →', text: '上一题 / 下一题' },
  { keys: 'Esc', text: '关闭面板' },
  { keys: '?', text: '显示快捷键' },
])

const LETTERS = 'ABCDEFGH'

export { isTextEntry }

// Controls that answer Enter themselves (a focused button is clicked).
const isControl = (element) => {
  const tag = String(element?.tagName || '').toUpperCase()
  return ['BUTTON', 'A', 'INPUT', 'SELECT', 'TEXTAREA', 'SUMMARY'].includes(tag) || Boolean(element?.getAttribute?.('role'))
}

// The answer's own controls (option rows, a BTEST's letters), marked
// data-answer by their views: Enter there confirms rather than choosing again.
const inAnswer = (element) => Boolean(element?.closest?.('[data-answer]'))

// The option letter of a key, or '' ("a", "A", "1" → "A").
export function keyLetter(key) {
  const k = String(key ?? '')
  if (k.length !== 1) return ''
  const upper = k.toUpperCase()
  if (LETTERS.includes(upper)) return upper
  if (k >= '1' && k <= '8') return LETTERS[Number(k) - 1]
  return ''
}

// The sub-item a BTEST letter goes to: the focused one, else the first
// without a choice, else the last.
export function btestSlot(answers, subCount, focused) {
  const count = Math.max(0, Number(subCount) || 0)
  if (Number.isInteger(focused) && focused >= 0 && focused < count) return focused
  const slots = Array.isArray(answers) ? answers : []
  for (let i = 0; i < count; i += 1) if (!slots[i]) return i
  return Math.max(0, count - 1)
}

// The action of one key press, or null. `context`:
//   panelOpen   a panel or dialog is open (it owns the keyboard but for Esc)
//   helpOpen    the list of keys is open
//   letters     the option letters of the current question
//   kind        'choice' | 'btest' | 'text' (the answer area)
//   canConfirm  the question shows " 确认回答 "
//   btest       { answers, subCount, focused } for a BTEST
export function keyAction(event, context = {}) {
  if (!event || event.defaultPrevented || event.isComposing) return null
  if (event.ctrlKey || event.altKey || event.metaKey) return null
  if (isTextEntry(event.target)) return null
  const key = event.key
  if (key === 'Escape') return context.panelOpen || context.helpOpen ? { type: 'close' } : null
  if (key === '?') return context.panelOpen && !context.helpOpen ? null : { type: 'help' }
  if (context.panelOpen || context.helpOpen) return null
  if (event.repeat && key !== 'ArrowLeft' && key !== 'ArrowRight') return null
  if (key === 'ArrowLeft') return { type: 'prev' }
  if (key === 'ArrowRight') return { type: 'next' }
  if (key === 'Enter') {
    if (!context.canConfirm || (isControl(event.target) && !inAnswer(event.target))) return null
    return { type: 'confirm' }
  }
  const letter = keyLetter(key)
  if (!letter || !(context.letters || []).includes(letter)) return null
  if (context.kind === 'btest') {
    const b = context.btest || {}
    return { type: 'choose', letter, subIndex: btestSlot(b.answers, b.subCount, b.focused) }
  }
  if (context.kind === 'choice') return { type: 'choose', letter }
  return null
}
