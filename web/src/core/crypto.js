import CryptoJS from 'crypto-js/core.js'
import 'crypto-js/tripledes.js'
import 'crypto-js/mode-ecb.js'
import 'crypto-js/pad-nopadding.js'
import Base64 from 'crypto-js/enc-base64.js'

function bytesToWordArray(bytes) {
  const words = []
  for (let i = 0; i < bytes.length; i += 1) words[i >>> 2] |= bytes[i] << (24 - (i % 4) * 8)
  return CryptoJS.lib.WordArray.create(words, bytes.length)
}

function wordArrayToBytes(wordArray) {
  const { words, sigBytes } = wordArray
  const bytes = new Uint8Array(sigBytes)
  for (let i = 0; i < sigBytes; i += 1) bytes[i] = (words[i >>> 2] >>> (24 - (i % 4) * 8)) & 0xff
  return bytes
}

// The DES key: the first eight UTF-8 bytes of the key text, zero-filled.
export function desKeyBytes(keyText) {
  const key = new Uint8Array(8)
  key.set(new TextEncoder().encode(String(keyText)).slice(0, 8))
  return key
}

const BASE64 = /^[A-Za-z0-9+/]*$/
const utf8 = new TextDecoder('utf-8', { fatal: true })

// Standard Base64 from what the service may send: white space dropped, the
// URL-safe letters ("-", "_") mapped back, missing "=" padding restored.
// Gives null for text that no Base64 alphabet reads.
export function normalizeBase64(text) {
  const compact = String(text ?? '')
    .replace(/\s+/g, '')
    .replace(/-/g, '+')
    .replace(/_/g, '/')
  const bare = compact.replace(/={1,2}$/, '')
  if (!bare || !BASE64.test(bare) || bare.length % 4 === 1) return null
  // padding that is there must be the padding the length calls for
  if (bare.length !== compact.length && compact.length % 4 !== 0) return null
  return bare + '='.repeat((4 - (bare.length % 4)) % 4)
}

// Base64 cipher text (standard or URL-safe, padded or not) → DES-ECB →
// PKCS#7-checked → strict UTF-8 text, or null
// when any step fails. crypto-js strips padding without checking it, so the
// padding is removed here.
export function desEcbDecryptBase64(cipherText, keyText) {
  const compact = normalizeBase64(cipherText)
  if (!compact) return null
  const cipherBytes = wordArrayToBytes(Base64.parse(compact))
  if (cipherBytes.length === 0 || cipherBytes.length % 8 !== 0) return null
  const plain = wordArrayToBytes(
    CryptoJS.DES.decrypt(CryptoJS.lib.CipherParams.create({ ciphertext: bytesToWordArray(cipherBytes) }), bytesToWordArray(desKeyBytes(keyText)), {
      mode: CryptoJS.mode.ECB,
      padding: CryptoJS.pad.NoPadding,
    }),
  )
  const pad = plain[plain.length - 1]
  if (!(pad >= 1 && pad <= 8) || pad > plain.length) return null
  for (let i = plain.length - pad; i < plain.length; i += 1) if (plain[i] !== pad) return null
  try {
    return utf8.decode(plain.subarray(0, plain.length - pad))
  } catch {
    return null
  }
}
