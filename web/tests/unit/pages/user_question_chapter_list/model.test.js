import { describe, expect, it } from 'vitest'
import { wrongChapterAction, wrongChaptersTitle } from '../../../../src/pages/user_question_chapter_list/model.js'

describe('wrong-question chapters', () => {
  it.each([
    [{ is_next: 0, url1: 'a', url: 'b' }, true, { action: 'open', url: 'a' }],
    [{ is_next: 0, url1: '', url: 'b', is_vip: 0 }, true, { action: 'open', url: 'b' }],
    [{ is_next: 0, url: 'b' }, false, { action: 'login' }],
    [{ url: 'b' }, false, { action: 'login' }],
    [{ is_next: 1, url: 'b' }, false, { action: 'open', url: 'b' }],
    [{ is_next: 0 }, true, { action: 'none' }],
  ])('entry %j', (entry, signedIn, expected) => {
    expect(wrongChapterAction(entry, signedIn)).toEqual(expected)
  })

  it.each([
    [{ title_name: 'A', title: 'B' }, 'A'],
    [{ title: 'B' }, 'B'],
    [{}, '错题章节'],
  ])('title of %j', (query, title) => {
    expect(wrongChaptersTitle(query)).toBe(title)
  })
})
