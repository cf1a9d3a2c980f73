import { describe, expect, it } from 'vitest'
import { expandAction, mnemonicAction, promptFields, sharePercent } from '../../../../src/core/study/prompts.js'

describe('share progress', () => {
  it.each([
    [33, 120, 27],
    [120, 120, 100],
    [5, undefined, 500],
    [0, 10, 0],
    [undefined, 10, 0],
    [1, 3, 33],
  ])('position %s of %s → %s%%', (position, total, percent) => expect(sharePercent(position, total)).toBe(percent))
})

describe('prompts from a list response', () => {
  it('alert_type 1 opens the QR prompt', () => {
    expect(promptFields({ alert: { alert_type: 1, qr_code_url: '/q.svg', two_title: '<b>扫码</b>' } })).toEqual({
      showPopup: true,
      qrCodeImage: '/q.svg',
      contentText: '<b>扫码</b>',
    })
  })
  it('alert_type 2 opens the share prompt with the progress of the list', () => {
    const alert = { alert_type: '2', two_desc: 'D', two_bottom_desc: 'T', share_xcx_title: 'S', share_xcx_path: '/p', share_cover_image: 'c.png' }
    expect(promptFields({ alert, answer_position: 33, total_entries: 120 })).toEqual({
      showSharePopup: true,
      shareProgress: 27,
      shareContentText: 'D',
      share_tip: 'T',
      share_title: 'S',
      share_path: '/p',
      share_cover_image: 'c.png',
    })
  })
  it.each([[{}], [{ alert: null }], [{ alert: { alert_type: 3 } }]])('no prompt for %j', (body) => expect(promptFields(body)).toBeNull())
})

describe('the mnemonic and extension entries', () => {
  it.each([
    ['an address first', { mnemonic_content: 'x', mnemonic_url: 'https://m/1' }, { kind: 'url', url: 'https://m/1' }],
    ['the text without tags', { recite_book_point_content: '<p>口诀<b>一</b></p>' }, { kind: 'text', text: '口诀一' }],
    ['nothing', { recite_book_point: { title: 'T' } }, { kind: 'none' }],
  ])('mnemonic: %s', (_, q, expected) => expect(mnemonicAction(q)).toEqual(expected))

  it('a long mnemonic is cut to its first 800 characters', () => {
    expect(mnemonicAction({ mnemonic_content: '记'.repeat(900) }).text).toHaveLength(800)
  })

  it.each([
    ['an address first', { expand_url: 'app://x', expand_content: 'c' }, { kind: 'url', url: 'app://x' }],
    ['content with its title', { expand_content: '<p>c</p>', expand_title: '延伸' }, { kind: 'content', content: '<p>c</p>', title: '延伸' }],
    ['content titled 拓展', { chapter_point_content: 'k' }, { kind: 'content', content: 'k', title: '拓展' }],
    ['nothing', { expand_title: 'only a title' }, { kind: 'none' }],
  ])('extension: %s', (_, q, expected) => expect(expandAction(q)).toEqual(expected))
})
