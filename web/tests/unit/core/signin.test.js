import { describe, expect, it } from 'vitest'
import { accountAvatar, classifyScanState, normalizeAccountList, readQrImageUrl, readQrToken, readScanState } from '../../../src/core/signin.js'
import { imageAddress } from '../../../src/core/config/images.js'

describe('reading QR answers', () => {
  it.each([
    [{ qr_code_url: 'a', qrcode_url: 'b' }, 'a'],
    [{ qrcode: 'c', data: { qr_code_url: 'd' } }, 'c'],
    [{ url: 'u', data: { qrcode: 'q' } }, 'u'],
    [{ data: { qrcode: 'q' } }, 'q'],
    [{ data: { image_url: 'i' } }, 'i'],
    [{ data: { url: 'not read' } }, ''],
  ])('image %j → %j', (answer, url) => expect(readQrImageUrl(answer)).toBe(url))

  it.each([
    [{ token: 't', scan_key: 'k' }, 't'],
    [{ uuid: 'u', data: { token: 'x' } }, 'u'],
    [{ data: { scan_key: 'k' } }, 'k'],
    [{ data: { login_key: 'l', scan_key: 'k' } }, 'l'],
    [{ token: 0 }, '0'],
    [{}, ''],
  ])('token %j → %j', (answer, token) => expect(readQrToken(answer)).toBe(token))

  it.each([
    [{ status: 'Expired' }, 'expired'],
    [{ state: 'timeout' }, 'expired'],
    [{ login_status: 'invalid' }, 'expired'],
    [{ data: { status: 'SCANNED' } }, 'scanned'],
    [{ status: 'scan' }, 'scanned'],
    [{ status: 'confirmed_pending' }, 'scanned'],
    [{ status: 'waiting' }, 'waiting'],
    [{}, 'waiting'],
  ])('state %j → %s', (answer, kind) => expect(classifyScanState(readScanState(answer))).toBe(kind))
})

describe('account lists', () => {
  it('shows the avatar through the image rule, or the logo without one', () => {
    expect(accountAvatar({ uid: '1', avatar_small_url: '' }, '/static/logo_kavio.png')).toBe('/static/logo_kavio.png')
    expect(accountAvatar({ uid: '1', avatar_small_url: '/uploads/a.png' }, '/static/logo_kavio.png')).toBe(imageAddress('/uploads/a.png'))
    expect(imageAddress('/uploads/a.png')).not.toBe('')
  })

  it.each([
    [{ users: [{ uid: ' 7 ', avatar_small_url: ' /a.png ', nickname: 'x' }] }, [{ uid: '7', avatar_small_url: '/a.png' }]],
    [{ data: { users: [{ uid: 8 }, { uid: '' }, { avatar_small_url: 'b' }, null] } }, [{ uid: '8', avatar_small_url: '' }]],
    [{ users: [{ nickname: 'no id' }] }, []],
    [{ users: 'not a list' }, []],
  ])('%j', (answer, users) => expect(normalizeAccountList(answer)).toEqual(users))
})
