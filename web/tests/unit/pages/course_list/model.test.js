import { describe, expect, it } from 'vitest'
import { courseAction, courseListTitle } from '../../../../src/pages/course_list/model.js'
import { coursePaperPage, coursePaperTitle, isSet } from '../../../../src/pages/course_paper_list/model.js'

describe('course lists', () => {
  it.each([
    [courseListTitle, { title: '外科' }, '外科'],
    [courseListTitle, { title_name: '不读这个' }, '课程'],
    [coursePaperTitle, { title: '真题' }, '真题'],
    [coursePaperTitle, {}, '课程'],
  ])('%o titles %j as %s', (title, query, expected) => {
    expect(title(query)).toBe(expected)
  })

  it.each([
    [{ url: 'app://chapter_menus/index?course_id=1' }, { action: 'open', url: 'app://chapter_menus/index?course_id=1' }],
    [{ url: '' }, { action: 'none' }],
    [null, { action: 'none' }],
  ])('a tap on %j', (course, expected) => {
    expect(courseAction(course)).toEqual(expected)
  })

  it.each([
    [1, true],
    ['1', true],
    [0, false],
    ['0', false],
    ['', false],
    [undefined, false],
  ])('flag %j is set: %s', (value, expected) => {
    expect(isSet(value)).toBe(expected)
  })

  it('quick entries come with the first page only, and only as a list', () => {
    const result = (errorList) => ({ ok: true, items: [], body: { error_list: errorList } })
    expect(coursePaperPage(result([{ name: 'a' }]), 'first').patch).toEqual({ error_list: [{ name: 'a' }] })
    expect(coursePaperPage(result('no'), 'first').patch).toEqual({ error_list: [] })
    expect(coursePaperPage(result([{ name: 'a' }]), 'next').patch).toBeUndefined()
  })
})
