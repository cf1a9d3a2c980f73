import { appendQuery, formEncode } from '../query.js'

export const DEFAULT_TIMEOUT_MS = 60000

function headerValue(headers, name) {
  const wanted = name.toLowerCase()
  for (const [key, value] of Object.entries(headers || {})) {
    if (key.toLowerCase() === wanted) return String(value)
  }
  return ''
}

function readHeaders(response) {
  const out = {}
  response.headers.forEach((value, key) => {
    out[key] = value
  })
  return out
}

function parseBody(text) {
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

function failure(errMsg, cause) {
  const error = { errMsg }
  if (cause !== undefined) error.cause = cause
  return error
}

// Runs fetch with a time-out and turns every transport problem into a
// rejection { errMsg: "request:fail <reason>" }.
async function send(url, init, timeout) {
  const controller = new AbortController()
  let timedOut = false
  const timer = setTimeout(
    () => {
      timedOut = true
      controller.abort()
    },
    timeout > 0 ? timeout : DEFAULT_TIMEOUT_MS,
  )
  try {
    const response = await fetch(url, { ...init, signal: controller.signal })
    const text = await response.text()
    return { data: parseBody(text), statusCode: response.status, header: readHeaders(response) }
  } catch (error) {
    if (timedOut) throw failure('request:fail timeout', error)
    if (error?.name === 'AbortError') throw failure('request:fail abort', error)
    const reason = error?.message ? ` ${error.message}` : ''
    throw failure(`request:fail${reason}`, error)
  } finally {
    clearTimeout(timer)
  }
}

// GET puts the parameters in the query; POST sends a JSON body unless the
// content type asks for a form. The status never decides success: any answer
// that arrives resolves.
export function request({ url, method = 'GET', data, header = {}, timeout = DEFAULT_TIMEOUT_MS } = {}) {
  const verb = String(method).toUpperCase()
  const headers = { ...header }
  let target = String(url ?? '')
  let body
  if (verb === 'GET' || verb === 'HEAD') {
    if (data && typeof data === 'object') target = appendQuery(target, data)
  } else if (data !== undefined && data !== null) {
    const type = headerValue(headers, 'content-type')
    if (typeof data === 'string') body = data
    else if (type.includes('application/x-www-form-urlencoded')) body = formEncode(data)
    else {
      body = JSON.stringify(data)
      if (!type) headers['Content-Type'] = 'application/json'
    }
  }
  return send(target, { method: verb, headers, body }, timeout)
}

// Multipart upload of one file (a Blob/File, or an address fetched first)
// with extra form fields.
export async function uploadFile({ url, file, filePath, name = 'file', formData = {}, header = {}, timeout = DEFAULT_TIMEOUT_MS } = {}) {
  let blob = file
  if (!blob && filePath) {
    try {
      blob = await (await fetch(filePath)).blob()
    } catch (error) {
      throw failure('uploadFile:fail cannot read file', error)
    }
  }
  if (!blob) throw failure('uploadFile:fail no file')
  const form = new FormData()
  for (const [key, value] of Object.entries(formData)) {
    form.append(key, typeof value === 'object' && value !== null ? JSON.stringify(value) : String(value ?? ''))
  }
  form.append(name, blob, blob.name || 'file')
  // the browser writes the multipart boundary itself
  const headers = Object.fromEntries(Object.entries(header).filter(([key]) => key.toLowerCase() !== 'content-type'))
  try {
    const result = await send(url, { method: 'POST', headers, body: form }, timeout)
    return { ...result, data: typeof result.data === 'string' ? result.data : JSON.stringify(result.data) }
  } catch (error) {
    throw { ...error, errMsg: String(error.errMsg).replace(/^request:fail/, 'uploadFile:fail') }
  }
}
