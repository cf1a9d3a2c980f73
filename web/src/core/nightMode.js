// Night mode is one stored setting for the whole client: the question pages'
// "夜间模式", under the key those pages have always stored it, so a choice
// made before keeps working. The document takes it when the client starts
// (index.html reads the same key before the first paint, so a night start
// never flashes the day palette) and whenever the setting changes.
import { platform } from '../framework/index.js'
import { STUDY_MODES, writeStudyMode } from './engine/studyModes.js'
import { setNightMode } from '../styles/theme.js'

export const NIGHT_MODE_KEY = STUDY_MODES.light_model.key

export function storedNightMode(storage = platform) {
  try {
    return STUDY_MODES.light_model.read(storage.getStorageSync(NIGHT_MODE_KEY))
  } catch {
    return false
  }
}

// The document follows the stored setting; gives the setting.
export function applyStoredNightMode(storage = platform) {
  const on = storedNightMode(storage)
  setNightMode(on)
  return on
}

// Stores the setting and switches the whole client at once.
export function switchNightMode(on, storage = platform) {
  writeStudyMode('light_model', Boolean(on), storage)
  setNightMode(Boolean(on))
}
