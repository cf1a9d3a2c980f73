// The learner's day: what is due before it ends is today's review.
export function endOfDay(now) {
  const day = new Date(now)
  day.setHours(24, 0, 0, 0)
  return day.getTime()
}
