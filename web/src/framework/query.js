// Wire encoding of request parameters. Kept apart from the transport so the
// rules the service relies on can be checked without a network.

function encodeValue(value) {
  if (value === undefined || value === null) return ''
  if (typeof value === 'object') return JSON.stringify(value)
  return String(value)
}

// Adds every parameter to the address's query, both sides percent-encoded;
// a parameter of the same name already in the address is replaced. The
// fragment, if any, stays at the end.
export function appendQuery(url, params) {
  const text = String(url ?? '')
  const hashAt = text.indexOf('#')
  const fragment = hashAt >= 0 ? text.slice(hashAt) : ''
  const beforeHash = hashAt >= 0 ? text.slice(0, hashAt) : text
  const queryAt = beforeHash.indexOf('?')
  const base = queryAt >= 0 ? beforeHash.slice(0, queryAt) : beforeHash
  const existing = queryAt >= 0 ? beforeHash.slice(queryAt + 1) : ''
  const names = new Set(Object.keys(params || {}))
  const kept = existing.split('&').filter((pair) => {
    if (!pair) return false
    const name = pair.split('=')[0]
    let decoded = name
    try {
      decoded = decodeURIComponent(name)
    } catch {
      // a malformed escape cannot match any of our names
    }
    return !names.has(decoded)
  })
  const added = Object.entries(params || {}).map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(encodeValue(value))}`)
  const query = kept.concat(added).join('&')
  return base + (query ? `?${query}` : '') + fragment
}

// A form-encoded body: name=value pairs, both percent-encoded, joined by "&".
export function formEncode(params) {
  return Object.entries(params || {})
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(encodeValue(value))}`)
    .join('&')
}

// Reads "a=1&b=%E4%B8%AD" into a record of decoded texts.
export function decodeQuery(query) {
  const out = {}
  String(query ?? '')
    .replace(/^\?/, '')
    .split('&')
    .forEach((pair) => {
      if (!pair) return
      const at = pair.indexOf('=')
      const name = at >= 0 ? pair.slice(0, at) : pair
      const value = at >= 0 ? pair.slice(at + 1) : ''
      out[safeDecode(name)] = safeDecode(value)
    })
  return out
}

function safeDecode(text) {
  try {
    return decodeURIComponent(text)
  } catch {
    return text
  }
}
