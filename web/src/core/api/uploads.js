// Pictures sent after the record they belong to: one multipart post per
// picture to the app API base, with the session and the client's identity
// as form fields. An upload never fails its caller: an unreadable answer or
// a failed post is no picture ('').
import { platform } from '../../framework/platform/index.js'
import { clientConfig } from '../config/service.js'
import { buildApiUrl } from '../request.js'
import { getDeviceSid } from '../session.js'
import { envelopeBody } from '../envelope.js'

export function uploadForm(fields) {
  return { ...fields, sid: getDeviceSid(), code: clientConfig.code, pf: clientConfig.pf, an: clientConfig.an }
}

// Gives the stored picture's address, or '' when there is none.
export async function uploadPicture(endpoint, name, file, fields, { upload = (options) => platform.uploadFile(options) } = {}) {
  if (!file) return ''
  try {
    const result = await upload({ url: buildApiUrl(endpoint), file, name, formData: uploadForm(fields) })
    const answer = typeof result?.data === 'string' ? JSON.parse(result.data) : result?.data
    const body = envelopeBody(answer)
    if (Number(body.error_code) !== 0) return ''
    return typeof body.image_url === 'string' ? body.image_url : ''
  } catch {
    return ''
  }
}

// Several pictures of one submission, at the same time, fields named
// `<prefix>1`, `<prefix>2`, ... in the order chosen; waits for all.
export function uploadNumbered(endpoint, prefix, files, fields, options) {
  return Promise.all(files.map((file, i) => uploadPicture(endpoint, `${prefix}${i + 1}`, file, fields, options)))
}
