// Answer encodings. Choice answers are strings of option letters; a BTEST
// answer is a list of letters, one per sub-item, written with commas (A,D,B)
// or run together (ADB).
import { text } from './fields.js'

export const sortLetters = (value) => text(value).split('').sort().join('')

// "a letter is in an answer" means it occurs in the answer text.
export const hasLetter = (answer, letter) => text(letter) !== '' && text(answer).includes(text(letter))

// The list form of a BTEST answer: an array item by item, a text with a
// comma split at the commas, other text into single characters; every
// entry trimmed; an empty text gives an empty list.
export function normalizeBtestAnswerList(value) {
  if (Array.isArray(value)) return value.map((item) => text(item).trim())
  const raw = text(value)
  if (raw === '') return []
  const parts = raw.includes(',') ? raw.split(',') : raw.split('')
  return parts.map((item) => item.trim())
}
