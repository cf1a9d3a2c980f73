// Path writes for setData: "a.b[2].c" walks a, b, element 2, c. Missing
// intermediate fields are created as a list when the next name is all digits,
// else as a record.

export function parseDataPath(path) {
  const names = []
  String(path)
    .split('.')
    .forEach((part) => {
      const re = /([^[\]]*)((?:\[\d+\])*)/y
      const match = re.exec(part)
      if (!match) {
        names.push(part)
        return
      }
      if (match[1] !== '' || !match[2]) names.push(match[1])
      const indexes = match[2].match(/\d+/g) || []
      indexes.forEach((n) => names.push(n))
      if (re.lastIndex < part.length) names.push(part.slice(re.lastIndex))
    })
  return names
}

const isIndex = (name) => /^\d+$/.test(name)

// Writes value at path inside target; returns true when a new top-level field
// was created (the caller may need to redraw).
export function setByPath(target, path, value) {
  const names = parseDataPath(path)
  const addsTopField = !Object.prototype.hasOwnProperty.call(target, names[0])
  let node = target
  for (let i = 0; i < names.length - 1; i += 1) {
    const name = names[i]
    const next = node[name]
    if (next === null || typeof next !== 'object') {
      node[name] = isIndex(names[i + 1]) ? [] : {}
    }
    node = node[name]
  }
  node[names[names.length - 1]] = value
  return addsTopField
}

// Deep copy of plain data (records, lists, dates); functions and other
// objects are shared, as they cannot be copied meaningfully.
export function deepCopy(value) {
  if (Array.isArray(value)) return value.map(deepCopy)
  if (value instanceof Date) return new Date(value.getTime())
  if (value && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    const out = {}
    for (const [key, item] of Object.entries(value)) out[key] = deepCopy(item)
    return out
  }
  return value
}
