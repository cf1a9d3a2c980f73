// The settings panel's rules without a view: which rows a panel shows for a
// page, and what one change writes (page field, stored value, the event
// reported to the service).
import { STUDY_MODES } from '../engine/studyModes.js'

// One row per switchable mode: the page field, the reported event name, and
// the reported value. Auto-next reports the reverse of the other switches
// (0 on, 1 off), as the service has always read it.
export const SETTINGS = Object.freeze({
  font_model: { event: 'font', report: (v) => v },
  light_model: { event: 'light_model', report: (v) => (v ? 1 : 0) },
  is_reading_mode: { event: 'reading_model', report: (v) => (v ? 1 : 0) },
  auto_next: { event: 'auto_next', report: (v) => (v ? 0 : 1) },
  node_explain: { event: 'node_explain', report: (v) => (v ? 1 : 0) },
})

export const FONT_CHOICES = Object.freeze([
  { size: 1, label: '正常' },
  { size: 2, label: '大' },
  { size: 3, label: '超大' },
])

export const clampFontSize = (value) => Math.min(3, Math.max(1, Math.round(Number(value) || 1)))

// The summary switch value of a page: 0 or missing counts as 1.
export function summarySwitchValue(value) {
  const n = Number(value)
  return value === undefined || value === null || value === '' || !Number.isFinite(n) || n === 0 ? 1 : n
}

// Which rows the panel shows. `examStyle` is "vip", "daily" or "explain".
export function settingsVisibility({ examStyle = 'vip', showReadingMode = true, showSwitchChapter = true, isShowNode, examMode = 0 } = {}) {
  const mode = Number(examMode) || 0
  const style = examStyle || 'vip'
  return {
    font: true,
    night: true,
    reading: showReadingMode !== false,
    summary: style !== 'daily' && style !== 'explain' && (style !== 'vip' || summarySwitchValue(isShowNode) === 1),
    autoNext: style !== 'explain',
    switchChapter: showSwitchChapter !== false,
    resetSingle: mode > 0 && mode !== 6,
  }
}

// One change: the new value as the page keeps it (a size is clamped, a
// switch is a boolean), the storage key and value, and the service event.
// Unknown fields give null.
export function settingChange(field, value) {
  const row = SETTINGS[field]
  if (!row) return null
  const kept = field === 'font_model' ? clampFontSize(value) : Boolean(value)
  return {
    field,
    value: kept,
    storageKey: STUDY_MODES[field].key,
    event: { event: row.event, value: row.report(kept) },
  }
}
