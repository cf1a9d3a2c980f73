// The audio of the question pages: one audio at a time, for the audio row of
// whichever question the learner taps. Mixed into a page record:
//
//   data: () => ({ ...audioData(), ... }),  ...audioMethods,
//   template: <QuestionCard :audio="data" @audio-toggle="toggleAudioPlay" @audio-seek="seekAudio" />
//
// The page calls stopAudio() when the current question changes and when it
// closes.
import { showToast } from '../../core/ui.js'

export const AUDIO_POLL_MS = 300
export const AUDIO_FAILED_TEXT = '音频播放失败'

export const audioData = () => ({
  audio_current_url: '',
  audio_loading: false,
  audio_playing: false,
  audio_completed: false,
  audio_position: 0,
  audio_duration: 0,
})

const readUrl = (event) => String((event && typeof event === 'object' ? event.detail?.url : event) ?? '')
const finite = (n) => (Number.isFinite(n) && n > 0 ? n : 0)

export const audioMethods = {
  toggleAudioPlay(event) {
    const url = readUrl(event)
    if (!url) return
    if (url !== this.audio_current_url || !this.audioElement) {
      this.startAudio(url)
      return
    }
    const el = this.audioElement
    if (this.audio_completed) {
      el.currentTime = 0
      this.setData({ audio_completed: false, audio_position: 0 })
      this.resumeAudio()
    } else if (this.audio_playing) {
      this.stopAudioPolling()
      el.pause()
      this.setData({ audio_playing: false })
    } else {
      this.resumeAudio()
    }
  },

  startAudio(url) {
    this.stopAudio()
    this.setData({ ...audioData(), audio_current_url: url, audio_loading: true })
    const el = globalThis.document.createElement('audio')
    el.preload = 'auto'
    let started = false
    el.addEventListener('canplay', () => {
      if (started || this.audioElement !== el) return
      started = true
      this.setData({ audio_duration: finite(el.duration), audio_loading: false })
      this.resumeAudio()
    })
    el.addEventListener('ended', () => {
      if (this.audioElement !== el) return
      this.stopAudioPolling()
      this.setData({ audio_playing: false, audio_completed: true, audio_position: 0 })
    })
    el.addEventListener('error', () => {
      if (this.audioElement !== el) return
      this.stopAudioPolling()
      this.setData({ audio_loading: false, audio_playing: false })
      showToast(AUDIO_FAILED_TEXT)
    })
    this.audioElement = el
    el.src = url
    el.load?.()
    // Asked within the learner's tap: the web view lets sound start only
    // from a user's action, and "can play" comes later. The state still
    // follows the steps above (playing from "can play" on).
    el.play?.()?.catch?.(() => {})
  },

  resumeAudio() {
    const el = this.audioElement
    if (!el) return
    this.setData({ audio_playing: true })
    const playing = el.play?.()
    playing?.catch?.(() => {})
    this.startAudioPolling()
  },

  startAudioPolling() {
    this.stopAudioPolling()
    this.audioPoll = setInterval(() => {
      const el = this.audioElement
      if (!el) return
      this.setData({ audio_position: el.currentTime || 0, audio_duration: finite(el.duration) || this.audio_duration })
    }, AUDIO_POLL_MS)
  },

  stopAudioPolling() {
    clearInterval(this.audioPoll)
    this.audioPoll = null
  },

  // The slider: v / 100 × duration, when the duration is known.
  seekAudio(event) {
    const detail = event?.detail || {}
    const el = this.audioElement
    const duration = Number(this.audio_duration) || 0
    if (!el || readUrl(event) !== this.audio_current_url || duration <= 0) return
    const time = (Math.min(100, Math.max(0, Number(detail.value) || 0)) / 100) * duration
    el.currentTime = time
    this.setData({ audio_position: time, audio_completed: false })
  },

  // Stops and releases the audio and clears its state.
  stopAudio() {
    this.stopAudioPolling()
    const el = this.audioElement
    this.audioElement = null
    if (el) {
      el.pause?.()
      el.removeAttribute?.('src')
      el.load?.()
    }
    if (this.audio_current_url || this.audio_playing || this.audio_loading) this.setData(audioData())
  },
}
