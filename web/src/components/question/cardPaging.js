// What the practice card and the exam card do alike around their grid: one
// page of numbers asked for around a position (an answer for a card that was
// closed or opened afresh meanwhile is dropped), and earlier numbers put in
// front without moving the ones in view.
import { answerCardPage } from '../../core/api/practice.js'

// The card's properties: ten numbers a row instead of five.
export const CARD_PROPERTIES = Object.freeze({ wideColumns: { type: Boolean, value: false } })

// The page of `params` around `position`, or null when the card was opened
// afresh or closed before it came (`vm.opening` counts openings).
export async function requestCardPage(vm, params, paramData, position) {
  const opening = vm.opening
  const answer = await answerCardPage({ ...params, current_position: position, param_data: paramData })
  return opening === vm.opening ? answer : null
}

// Stores a page with `store()`; a page put in front moves the grid down by
// what it added, so the numbers in view stay where they were. True then.
export async function placeCardPage(grid, mode, store) {
  const heightBefore = grid?.scrollHeight || 0
  await store()
  if (mode !== 'prepend' || !grid) return false
  grid.scrollTop += grid.scrollHeight - heightBefore
  return true
}

const NEAR_END_PX = 40

// The grid scrolled within 40 px of its end (or too short to scroll).
export const isNearEnd = (grid) => Boolean(grid) && grid.scrollHeight - grid.scrollTop - grid.clientHeight <= NEAR_END_PX
