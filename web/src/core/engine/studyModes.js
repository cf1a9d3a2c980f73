// The five study modes: page fields, their storage keys, and how a stored
// value reads back. The settings panel writes them; every question page reads
// them when it opens.
import { platform } from '../../framework/platform/index.js'
import { STORAGE_KEYS } from '../sessionStore.js'

export const STUDY_MODES = Object.freeze({
  is_reading_mode: { key: STORAGE_KEYS.trainingReadingMode(), read: (v) => v === true },
  // on unless a false was stored
  auto_next: { key: STORAGE_KEYS.trainingAutoNext(), read: (v) => v !== false },
  light_model: { key: STORAGE_KEYS.trainingLightModel(), read: (v) => v === true },
  font_model: { key: STORAGE_KEYS.trainingFontModel(), read: (v) => ([1, 2, 3].includes(Number(v)) ? Number(v) : 1) },
  node_explain: { key: STORAGE_KEYS.trainingNodeExplain(), read: (v) => v !== false },
})

export function readStudyModes(storage = platform) {
  const modes = {}
  for (const [field, { key, read }] of Object.entries(STUDY_MODES)) {
    let stored
    try {
      stored = storage.getStorageSync(key)
    } catch {
      stored = ''
    }
    modes[field] = read(stored)
  }
  return modes
}

// Stores one mode under its key; unknown fields are refused.
export function writeStudyMode(field, value, storage = platform) {
  const mode = STUDY_MODES[field]
  if (!mode) return false
  storage.setStorageSync(mode.key, value)
  return true
}
