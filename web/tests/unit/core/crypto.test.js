import { describe, expect, it } from 'vitest'
import MD5 from 'crypto-js/md5.js'
import { desEcbDecryptBase64, desKeyBytes } from '../../../src/core/crypto.js'

// Cipher texts made with OpenSSL's command line, e.g.
//   printf '[1,2,3]' | openssl enc -des-ecb -K 6b34763130747374 -nosalt -base64 -A \
//     -provider legacy -provider default
// (6b34763130747374 is the key text "k4v10tst").
const KEY = 'k4v10tst'
const VECTORS = {
  record: 'MfKE9DooPKuAfvWntY+g8tQYmezYwX8Ai+VYFBgI+sxdnlraVwvl5fG2ljb48Bvw',
  list: 'vMn6lP3DmQA=',
  shortKey: 'J/KG1CEVvqZA09rtIJwQcA==', // '{"ok":true}' under "abc" zero-filled (616263 0000000000)
  notJson: 'KK3C3lVTFU3gFAEDQfYgqQ==', // 'not json'
  badUtf8: 'sIVDhpn0h2c=', // bytes ff fe '{}'
  noPadding: 'JE6fP4P8V7U=', // '{"a":12}' encrypted with -nopad: last byte is not padding
}

describe('DES-ECB with PKCS#7', () => {
  it.each([
    ['a JSON record with Chinese text', VECTORS.record, KEY, '{"error_code":0,"data":{"name":"测试","n":1}}'],
    ['a JSON list', VECTORS.list, KEY, '[1,2,3]'],
    ['a short key filled with zero bytes', VECTORS.shortKey, 'abc', '{"ok":true}'],
    ['plain text that is not JSON', VECTORS.notJson, KEY, 'not json'],
    ['unpadded Base64', 'J/KG1CEVvqZA09rtIJwQcA', 'abc', '{"ok":true}'],
    ['URL-safe Base64', 'J_KG1CEVvqZA09rtIJwQcA==', 'abc', '{"ok":true}'],
    ['URL-safe unpadded Base64', 'J_KG1CEVvqZA09rtIJwQcA', 'abc', '{"ok":true}'],
    ['a list with one "=" left off', 'vMn6lP3DmQA', KEY, '[1,2,3]'],
    [
      'cipher text broken over lines',
      'MfKE9DooPKuAfvWntY+g8tQYmezYwX8A\ni+VYFBgI+sxdnlraVwvl5fG2ljb48Bvw',
      KEY,
      '{"error_code":0,"data":{"name":"测试","n":1}}',
    ],
  ])('decrypts %s', (_, cipher, key, plain) => {
    expect(desEcbDecryptBase64(cipher, key)).toBe(plain)
  })

  it.each([
    ['the wrong key', VECTORS.list, 'wrongkey'],
    ['invalid UTF-8', VECTORS.badUtf8, KEY],
    ['bad padding', VECTORS.noPadding, KEY],
    ['text that is not Base64', 'hello world!', KEY],
    ['a length that is not whole blocks', 'vMn6lP3D', KEY],
    ['an empty text', '', KEY],
    ['a length no Base64 text has', 'J/KG1CEVvqZA09rtIJwQcAx', KEY],
    ['padding in the middle', 'J/KG=CEVvqZA09rtIJwQcA==', 'abc'],
    ['too much padding', 'vMn6lP3DmQA===', KEY],
  ])('refuses %s', (_, cipher, key) => {
    expect(desEcbDecryptBase64(cipher, key)).toBeNull()
  })

  it('uses only the first eight bytes of a longer key', () => {
    expect(desKeyBytes('k4v10tstEXTRA')).toEqual(desKeyBytes(KEY))
    expect(desEcbDecryptBase64(VECTORS.list, 'k4v10tstEXTRA')).toBe('[1,2,3]')
  })
})

describe('MD5 (RFC 1321 test suite)', () => {
  it.each([
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
    ['a', '0cc175b9c0f1b6a831c399e269772661'],
    ['abc', '900150983cd24fb0d6963f7d28e17f72'],
    ['message digest', 'f96b697d7cb7938d525a2f31aaf161d0'],
    ['abcdefghijklmnopqrstuvwxyz', 'c3fcd3d76192e4007dfb496cca67e13b'],
    ['ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789', 'd174ab98d277d9f5a5611c2c9f419d9f'],
    ['12345678901234567890123456789012345678901234567890123456789012345678901234567890', '57edf4a22be3c955ac49da2e2107b67a'],
  ])('MD5(%j)', (input, digest) => {
    expect(MD5(input).toString()).toBe(digest)
  })
})
