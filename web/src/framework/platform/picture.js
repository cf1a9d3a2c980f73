// Pictures chosen for upload, made smaller in the web view first: the longer
// side at most PICTURE_LIMIT px, re-encoded (WebP, else JPEG) at about
// PICTURE_QUALITY. A picture that is small already goes as it is.

export const PICTURE_LIMIT = 1600
export const PICTURE_QUALITY = 0.8
// Small enough to send as chosen, when it also fits PICTURE_LIMIT.
export const SMALL_PICTURE_BYTES = 300 * 1024

// The size a picture is drawn at: its own, or scaled down so that its longer
// side is `limit`.
export function fittedSize(width, height, limit = PICTURE_LIMIT) {
  const longer = Math.max(width, height)
  if (longer <= limit) return { width, height }
  const scale = limit / longer
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) }
}

export const keptAsChosen = (bytes, width, height) => Math.max(width, height) <= PICTURE_LIMIT && bytes <= SMALL_PICTURE_BYTES

export const isPictureFile = (file) => /^image\//i.test(String(file?.type || ''))

function encode(canvas, type) {
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), type, PICTURE_QUALITY))
}

// Gives the file to upload; rejects { errMsg } when the file is not a
// picture or cannot be read as one.
export async function compressPicture(file) {
  if (!isPictureFile(file)) throw { errMsg: 'compressPicture:fail not a picture' }
  let bitmap
  try {
    bitmap = await createImageBitmap(file)
  } catch (error) {
    throw { errMsg: 'compressPicture:fail cannot read the picture', cause: error }
  }
  try {
    if (keptAsChosen(file.size, bitmap.width, bitmap.height)) return file
    const { width, height } = fittedSize(bitmap.width, bitmap.height)
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    canvas.getContext('2d').drawImage(bitmap, 0, 0, width, height)
    // WebP keeps transparency; an engine that cannot write it gives PNG
    // back, and then JPEG is used
    let blob = await encode(canvas, 'image/webp')
    if (!blob || blob.type !== 'image/webp') blob = await encode(canvas, 'image/jpeg')
    if (!blob) throw { errMsg: 'compressPicture:fail cannot encode the picture' }
    // a re-encoding that came out larger than a picture that needed no
    // scaling is not worth sending
    if (blob.size >= file.size && width === bitmap.width) return file
    const name = String(file.name || 'picture').replace(/\.[^.]*$/, '') + (blob.type === 'image/webp' ? '.webp' : '.jpg')
    return new File([blob], name, { type: blob.type })
  } finally {
    bitmap.close?.()
  }
}
