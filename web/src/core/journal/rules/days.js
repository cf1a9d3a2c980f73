// The learner's day, and what of the schedule is due in it.
export function endOfDay(now) {
  const day = new Date(now)
  day.setHours(24, 0, 0, 0)
  return day.getTime()
}

// A card in its learning steps (minutes apart) is due at its time; one
// scheduled days ahead is due all through its day, as a learner reads "due
// today".
export function isDueToday(card, now) {
  if (!Number.isFinite(card?.due)) return false
  return card.scheduled_days >= 1 ? card.due < endOfDay(now) : card.due <= now
}
