import { describe, expect, it } from 'vitest'
import { chapterEntryAction, chapterListTitle } from '../../../../src/pages/chapter_menu_list/model.js'

describe('chapter entries', () => {
  it.each([
    ['deeper level, unowned', { is_next: 1, is_vip: 0, url: 'u' }, false, { action: 'open', url: 'u' }],
    ['leaf while signed out', { is_next: 0, is_vip: 1, url: 'u' }, false, { action: 'login' }],
    ['owned leaf', { is_next: 0, is_vip: 1, url: 'u', buy_url: 'b' }, true, { action: 'open', url: 'u' }],
    ['trial unused', { is_next: 0, is_vip: 0, is_trial: 1, do_num: 0, url: 'u', buy_url: 'b' }, true, { action: 'open', url: 'u' }],
    ['trial used', { is_next: 0, is_vip: 0, is_trial: 1, do_num: 3, url: 'u', buy_url: 'b' }, true, { action: 'open', url: 'b' }],
    ['not owned', { is_next: 0, is_vip: 0, is_trial: 0, url: 'u', buy_url: 'b' }, true, { action: 'open', url: 'b' }],
    ['not owned, no purchase page', { is_next: 0, is_vip: 0, is_trial: 0, url: 'u' }, true, { action: 'none' }],
    ['ownership unknown', { is_next: 0, url: 'u', buy_url: 'b' }, true, { action: 'none' }],
  ])('%s', (_, entry, signedIn, expected) => {
    expect(chapterEntryAction(entry, signedIn)).toEqual(expected)
  })

  it.each([
    [{ title_name: '第一章' }, '第一章'],
    [{ title: '不读这个' }, '课程'],
  ])('title of %j', (query, title) => {
    expect(chapterListTitle(query)).toBe(title)
  })
})
