import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  DEVICE_CHECK_MODULUS,
  buildApiCommonPayload,
  buildRequestHeaders,
  deviceNumberFromSeed,
  getDeviceNo,
  getDeviceSid,
  isLogin,
  isSignedInSid,
  setDeviceSid,
} from '../../../src/core/session.js'
import { fakePlatform } from '../helpers/platform.js'

describe('device number', () => {
  it('is the MD5 of the seed followed by the check digits', () => {
    // printf 0123456789abcdef0123456789abcdef | openssl md5 → 8516ac99dc60603295de7bdb6a153530;
    // its character codes add up to 2144, and 2144 mod 251 = 136 = 0x88
    expect(DEVICE_CHECK_MODULUS).toBe(251)
    expect(deviceNumberFromSeed('0123456789abcdef0123456789abcdef')).toBe('8516ac99dc60603295de7bdb6a153530' + '88')
  })

  it('writes a two-digit check value with a leading zero', () => {
    // search a seed whose check value is below 16 to see the padding
    for (let i = 0; i < 5000; i += 1) {
      const seed = i.toString(16).padStart(32, '0')
      const number = deviceNumberFromSeed(seed)
      const sum = [...number.slice(0, 32)].reduce((total, ch) => total + ch.charCodeAt(0), 0)
      const check = sum % DEVICE_CHECK_MODULUS
      if (check < 16) {
        expect(number).toHaveLength(34)
        expect(number.slice(32)).toBe(`0${check.toString(16)}`)
        return
      }
    }
    throw new Error('no seed with a small check value found')
  })

  it('creates the seed once, from 32 hexadecimal characters, and keeps it', () => {
    const fake = fakePlatform()
    try {
      const first = getDeviceNo()
      const seed = fake.store.get('device_no_0')
      expect(seed).toMatch(/^[a-f0-9]{32}$/)
      expect(first).toMatch(/^[a-f0-9]{34}$/)
      expect(getDeviceNo()).toBe(first)
    } finally {
      fake.restore()
    }
  })

  it('stays the same across reloads of the client while storage keeps the seed', async () => {
    localStorage.clear()
    const before = (await import('../../../src/core/session.js')).getDeviceNo()
    vi.resetModules()
    const reloaded = await import('../../../src/core/session.js')
    expect(reloaded.getDeviceNo()).toBe(before)
    localStorage.clear()
    vi.resetModules()
    const wiped = await import('../../../src/core/session.js')
    expect(wiped.getDeviceNo()).not.toBe(before)
  })
})

describe('session id', () => {
  let fake
  beforeEach(() => (fake = fakePlatform()))
  afterEach(() => fake.restore())

  it.each([
    ['s123', true],
    ['123s456', true],
    ['g123', false],
    ['123', false],
    ['S12', false],
    ['', false],
  ])('isSignedInSid(%j) = %s', (sid, signedIn) => {
    expect(isSignedInSid(sid)).toBe(signedIn)
  })

  it('stores only non-empty ids as text and reads non-text as none', () => {
    setDeviceSid('')
    expect(fake.store.has('device_sid_0')).toBe(false)
    setDeviceSid('42s9')
    expect(getDeviceSid()).toBe('42s9')
    expect(isLogin()).toBe(true)
    fake.store.set('device_sid_0', 12)
    expect(getDeviceSid()).toBe('')
    expect(isLogin()).toBe(false)
  })
})

describe('common payload and headers', () => {
  let fake
  beforeEach(() => (fake = fakePlatform()))
  afterEach(() => fake.restore())

  it('has the service fields in order, the caller on top, and no sid when empty', () => {
    fake.store.set('device_no_0', '0123456789abcdef0123456789abcdef')
    const payload = buildApiCommonPayload({ page: 2, sid: '' })
    expect(Object.keys(payload)).toEqual(['code', 'dno', 'man', 'mod', 'an', 'h', 'fr', 'pf', 'pf_ver', 'verc', 'ver', 'ts', 'net', 'is_tablet', 'page'])
    expect(payload).toMatchObject({
      code: 'kavio',
      dno: '8516ac99dc60603295de7bdb6a15353088',
      man: '',
      mod: 'PC',
      an: '4.0',
      h: '',
      fr: 'market_appstore_02',
      pf: 'windows',
      pf_ver: 'Windows 10 x64',
      verc: 3,
      ver: '1.2.0',
      ts: 1700000000,
      net: 'unknown',
      is_tablet: 0,
      page: 2,
    })
  })

  it("uses the stored attribution channel and the caller's own fields", () => {
    fake.store.set('fr0', 'campaign_7')
    expect(buildApiCommonPayload({ code: 'other', sid: 'g1' })).toMatchObject({ fr: 'campaign_7', code: 'other', sid: 'g1' })
  })

  it("adds the configured headers over the call's own and drops User-Agent", () => {
    expect(buildRequestHeaders({ 'Content-Type': 'application/json', Country: '1', 'User-Agent': 'x', 'user-agent': 'y' })).toEqual({
      'Content-Type': 'application/json',
      Country: '4',
    })
  })
})
