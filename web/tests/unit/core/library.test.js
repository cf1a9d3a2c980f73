// The collection overviews' rules: the page parameters of each family, the
// menu parameters with and without a tab's course_type, and the rows drawn
// from an overview (labels, the url1 rule, the rounded blocks).
import { describe, expect, it } from 'vitest'
import { collectionParams, collectionType, menuParams, overviewRows, overviewStyle, readTabs, rowCorners } from '../../../src/core/library.js'

describe('page parameters', () => {
  it.each([
    ['wrong overview, empty query', {}, { family: 'wrong', aggregate: '1' }, { type: '2', title: '我的错题', aggregate: '1' }],
    [
      'favourites overview keeps the query',
      { type: '1', course_id: '7' },
      { family: 'collect', aggregate: '1' },
      { type: '1', course_id: '7', title: '我的收藏', aggregate: '1' },
    ],
    ['a query title wins', { title: '内科错题' }, { family: 'wrong', aggregate: '0' }, { type: '2', title: '内科错题', aggregate: '0' }],
    [
      'notes list by course: title_name after title',
      { title_name: '内科' },
      { family: 'notes', aggregate: null, titleNames: ['title', 'title_name'] },
      { type: '3', title_name: '内科', title: '内科' },
    ],
    ['notes list by course: no aggregate', {}, { family: 'notes', aggregate: null, titleNames: ['title', 'title_name'] }, { type: '3', title: '我的笔记' }],
    ['an empty type takes the default', { type: '' }, { family: 'collect', aggregate: '0' }, { type: '1', title: '我的收藏', aggregate: '0' }],
  ])('%s', (_, query, options, expected) => {
    expect(collectionParams(query, options)).toEqual(expected)
  })

  it.each([
    [{ type: '2' }, 2],
    [{ type: '1' }, 1],
    [{ type: 'x' }, 0],
  ])('type of %j is %i', (params, type) => expect(collectionType(params)).toBe(type))
})

describe('tabs and the menu call', () => {
  const tabs = [
    { key: 'all', name: '全部' },
    { key: 'p', name: '章节练习', course_type: 'practice' },
  ]
  it.each([
    ['a tab without course_type sends none', 0, { type: '2', aggregate: '1' }],
    ['a tab with course_type sends it', 1, { type: '2', aggregate: '1', course_type: 'practice' }],
    ['no tab at that index', 5, { type: '2', aggregate: '1' }],
  ])('%s', (_, index, expected) => {
    const params = { type: '2', aggregate: '1' }
    expect(menuParams(params, tabs, index)).toEqual(expected)
    expect(params).toEqual({ type: '2', aggregate: '1' })
  })

  it.each([
    [{ tab_list: tabs }, tabs],
    [{ tab_list: { a: 1 } }, []],
    [{}, []],
    [undefined, []],
  ])('tab_list of %j', (body, expected) => expect(readTabs(body)).toEqual(expected))
})

describe('overview rows', () => {
  const group = (name, url, extra = {}) => ({ name, do_num: 1, total_num: 4, url, ...extra })
  const menus = {
    today_list: group('今日错题', 'app://t'),
    yesterday_list: group('昨日错题', 'app://y'),
    course_list: [group('内科', 'app://c1', { url1: 'app://c1-chapters' }), group('外科', 'app://c2'), group('儿科', '', { url1: '' })],
  }

  it('wrong questions: figures with do_num, the section head, url1 before url on course rows', () => {
    const rows = overviewRows(menus, overviewStyle('wrong', 2, '我的错题'))
    expect(rows.days).toEqual([
      { label: '今日错题 (1/4)', url: 'app://t', corners: 'top' },
      { label: '昨日错题 (1/4)', url: 'app://y', corners: 'bottom' },
    ])
    expect(rows.head).toBe(' 全部错题 ')
    expect(rows.courses.map((r) => [r.url, r.corners])).toEqual([
      ['app://c1-chapters', 'top'],
      ['app://c2', ''],
      ['', 'bottom'],
    ])
  })

  it('favourites open url even when a row has url1', () => {
    const rows = overviewRows(menus, overviewStyle('collect', 1, '我的收藏'))
    expect(rows.head).toBe(' 全部收藏 ')
    expect(rows.courses[0].url).toBe('app://c1')
  })

  it('notes of type 3 show only total_num and a head made of the title', () => {
    const rows = overviewRows(menus, overviewStyle('notes', 3, '我的笔记'))
    expect(rows.days[0].label).toBe('今日错题 (4)')
    expect(rows.head).toBe(' 全部我的笔记')
    expect(rows.courses[0].url).toBe('app://c1')
  })

  it('the notes overview with another type draws like wrong questions, without a head', () => {
    const rows = overviewRows(menus, overviewStyle('notes', 2, '我的笔记'))
    expect(rows.days[0].label).toBe('今日错题 (1/4)')
    expect(rows.head).toBe('')
  })

  it('only today present: one row rounded all round, no yesterday, no head without courses', () => {
    const rows = overviewRows({ today_list: group('今日错题', 'app://t') }, overviewStyle('wrong', 2, ''))
    expect(rows.days).toEqual([{ label: '今日错题 (1/4)', url: 'app://t', corners: 'all' }])
    expect(rows.head).toBe('')
    expect(rows.courses).toEqual([])
  })

  it.each([
    [0, 1, 'all'],
    [0, 3, 'top'],
    [1, 3, ''],
    [2, 3, 'bottom'],
    [1, 2, 'bottom'],
  ])('row %i of %i is rounded %s', (index, count, corners) => expect(rowCorners(index, count)).toBe(corners))

  it('anything but a record draws nothing', () => {
    expect(overviewRows(null, overviewStyle('wrong', 2, ''))).toEqual({ days: [], head: '', courses: [] })
    expect(overviewRows({ today_list: 'x', course_list: 'y' }, overviewStyle('wrong', 2, ''))).toEqual({ days: [], head: '', courses: [] })
  })
})
