// Figures of the audio row: times as mm:ss, "加载中..." while the current
// audio loads, "00:00 / 00:00" for an audio that is not the current one.
const two = (n) => String(n).padStart(2, '0')

export function formatMediaTime(seconds) {
  const whole = Math.max(0, Math.floor(Number(seconds) || 0))
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`
}

export function audioTimeText(state, isCurrent) {
  if (!isCurrent) return '00:00 / 00:00'
  if (state.audio_loading) return '加载中...'
  const position = state.audio_completed ? 0 : state.audio_position
  return `${formatMediaTime(position)} / ${formatMediaTime(state.audio_duration)}`
}

// Slider position 0..100: 0 when completed or without a duration.
export function audioSliderValue(state) {
  const duration = Number(state?.audio_duration) || 0
  if (state?.audio_completed || duration <= 0) return 0
  return Math.min(100, Math.max(0, ((Number(state.audio_position) || 0) / duration) * 100))
}
