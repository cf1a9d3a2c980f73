// The video player's rules: the speeds it offers, the slider's value, and
// whether the controls hide (3 s after playback starts or after their last
// use, only while playing).
export const VIDEO_SPEEDS = Object.freeze([0.5, 0.75, 1, 1.25, 1.5, 2])
export const CONTROLS_HIDE_MS = 3000

export const speedLabel = (speed) => `${speed}x`

// 0..100 from position and duration; 0 without a duration.
export function sliderValue(position, duration) {
  const d = Number(duration) || 0
  if (d <= 0 || !Number.isFinite(d)) return 0
  return Math.min(100, Math.max(0, ((Number(position) || 0) / d) * 100))
}

// The time a slider value stands for.
export function seekTime(value, duration) {
  const d = Number(duration) || 0
  if (d <= 0 || !Number.isFinite(d)) return null
  return (Math.min(100, Math.max(0, Number(value) || 0)) / 100) * d
}

// What the centre button does: replay from 0 when completed, else pause or play.
export function centreAction({ completed, playing }) {
  if (completed) return 'replay'
  return playing ? 'pause' : 'play'
}
