// The five study modes: page fields, their storage keys, and how a stored
// value reads back. The settings panel writes them; every question page reads
// them when it opens. The storage is passed in (the platform's, or a test's
// map): anything with getStorageSync / setStorageSync.

// the stored keys keep the names the practice page first gave them
export const STUDY_MODES = Object.freeze({
  is_reading_mode: { key: 'training_question_is_reading_mode', read: (v) => v === true },
  // on unless a false was stored
  auto_next: { key: 'training_question_auto_next', read: (v) => v !== false },
  light_model: { key: 'training_question_light_model', read: (v) => v === true },
  font_model: { key: 'training_question_font_model', read: (v) => ([1, 2, 3].includes(Number(v)) ? Number(v) : 1) },
  node_explain: { key: 'training_question_node_explain', read: (v) => v !== false },
})

export function readStudyModes(storage) {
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
export function writeStudyMode(field, value, storage) {
  const mode = STUDY_MODES[field]
  if (!mode) return false
  storage.setStorageSync(mode.key, value)
  return true
}
