// Reading loose service values: records, texts, numbers that may be absent,
// and fields the service spells several ways.
export const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
// undefined and null read as ""
export const text = (value) => (value === undefined || value === null ? '' : String(value))
// absent: undefined, null or ""
export const isBlank = (value) => value === undefined || value === null || value === ''
export const nonEmpty = (value) => !isBlank(value)
// blank, or a text of spaces only
export const isBlankText = (value) => isBlank(value) || (typeof value === 'string' && value.trim() === '')
// a value as a finite number, else 0
export const number = (value) => {
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

// The first of `names` whose value in `record` is not blank.
export function firstNonEmpty(record, names) {
  if (!record || typeof record !== 'object') return undefined
  for (const name of names) {
    const value = record[name]
    if (!isBlank(value)) return value
  }
  return undefined
}

export const firstText = (record, names) => text(firstNonEmpty(record, names))

// 1, "1", true and other truthy values count as set; 0, "0", "false", "" do not.
export function readFlag(value) {
  if (value === '0' || value === 'false') return false
  return Boolean(value)
}

// a value as a finite number, else `fallback` (also for a blank value)
export function readNumber(value, fallback = 0) {
  const n = Number(value)
  return isBlank(value) || !Number.isFinite(n) ? fallback : n
}
