// Reading loose service values: records, texts, numbers that may be absent.
export const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
// undefined and null read as ""
export const text = (value) => (value === undefined || value === null ? '' : String(value))
export const nonEmpty = (value) => value !== undefined && value !== null && value !== ''
// a value as a finite number, else 0
export const number = (value) => {
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}
