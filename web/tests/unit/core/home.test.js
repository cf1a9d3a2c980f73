// The home tab's rules: home record and mirror, count-down, activity rows,
// question-bank cards, the update decision and the daily course choice.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  activityRows,
  buildHomeRecord,
  countdownText,
  courseIdsText,
  decideUpdate,
  examMenuTarget,
  followChoiceDemand,
  homeExamMenuCard,
  isChoiceDemand,
  readMirror,
  recountCourses,
  toggleAllMode,
  updateCheckParams,
  writeMirror,
} from '../../../src/core/home.js'
import { fakePlatform } from '../helpers/platform.js'
import { readEnvelope } from '../../../src/core/envelope.js'
import { platform } from '../../../src/framework/index.js'

let fake
beforeEach(() => {
  fake = fakePlatform()
})
afterEach(() => fake.restore())

// the page reads the update answer as a missing code meaning success
const updateOf = (body, client) => decideUpdate(readEnvelope(body, { missingCode: 0 }), client)

describe('home record and mirror', () => {
  it.each([
    ['nothing known, nothing named', {}, { id: 0, name: '' }, { id: 0, name: '请选择考试' }],
    ['id as text', { current_examination_id: '12', current_examination_name: '会计' }, { id: 0, name: '' }, { id: 12, name: '会计' }],
    ['id 0 keeps the number 0', { current_examination_id: 0 }, { id: 7, name: '护士' }, { id: 0, name: '护士' }],
    ['no id falls back to the mirror', { examination_name: '药师' }, { id: 7, name: '护士' }, { id: 7, name: '药师' }],
    [
      'blank name skipped',
      { current_examination_id: 3, current_examination_name: '  ', examination_name: '医师' },
      { id: 0, name: '' },
      { id: 3, name: '医师' },
    ],
    ['id not a number uses the mirror', { current_examination_id: 'abc' }, { id: 5, name: '' }, { id: 5, name: '请选择考试' }],
  ])('%s', (_, body, mirror, expected) => {
    expect(buildHomeRecord(body, mirror).current_examination).toEqual(expected)
  })

  it('mirrors only an id above 0 and a name not blank, trimmed', () => {
    writeMirror(0, '请选择考试')
    expect(readMirror()).toEqual({ id: 0, name: '请选择考试' })
    writeMirror('12', '  会计初级 ')
    expect(fake.store.get('current_examination_id_0')).toBe(12)
    expect(readMirror()).toEqual({ id: 12, name: '会计初级' })
    writeMirror(-1, '   ')
    expect(readMirror()).toEqual({ id: 12, name: '会计初级' })
    expect(platform.getStorageSync('current_examination_name_0')).toBe('会计初级')
  })

  it('fills entries and the product with their fallbacks', () => {
    const record = buildHomeRecord({
      question_recommends: [{ name: 'A' }, { id: 9, name: 'B', desc: 'd', icon_url: 'i', url: 'u', tag_icon_url: 't' }],
      question_type_list: 'not a list',
      recommend: { name: '精讲班', is_vip: '0', question_num: 'x', discount_micro_second: 5400000 },
    })
    expect(record.question_recommends).toEqual([
      { id: 1, name: 'A', desc: '', icon_url: '', url: '', tag_icon_url: '' },
      { id: 9, name: 'B', desc: 'd', icon_url: 'i', url: 'u', tag_icon_url: 't' },
    ])
    expect(record.error_questions).toEqual([])
    expect(record.recommend).toMatchObject({ name: '精讲班', amount: '', is_vip: 0, question_num: 0, discount_countdown: '01:30:00' })
    expect(buildHomeRecord({ recommend: { name: '' } }).recommend).toBeNull()
    expect(buildHomeRecord({ recommend: [] }).recommend).toBeNull()
  })

  it.each([
    [{ error_code: -99 }, true],
    [{ error_code: -100 }, true],
    [{ error_code: -200 }, true],
    [{ error_code: 3, need_auth: 1 }, true],
    [{ error_code: 1, error_url: 'http://x/pages/category/index?a=1' }, true],
    [{ error_code: 5, error_reason: '失败' }, false],
    [{ error_code: -500 }, false],
  ])('choice demand %j → %s', (body, expected) => {
    expect(isChoiceDemand(body)).toBe(expected)
  })
})

describe('following a choice demand', () => {
  it.each([
    [{ error_code: -200 }, { reLaunch: '/pages/category/index' }],
    [{ error_code: 3, need_auth: 1, error_url: ' app://categories/menu ' }, { replace: 'app://categories/menu' }],
    [{ error_code: -100, error_url: 'app://users/login' }, { handled: true }],
    [{ error_code: -99, error_url: '' }, { reLaunch: '/pages/category/index' }],
  ])('%j', (body, expected) => {
    expect(followChoiceDemand(body, '/pages/category/index')).toEqual(expected)
  })
})

describe('count-down text', () => {
  it.each([
    [5400000, '01:30:00'],
    [5400000000, '01:30:00'],
    [0, ''],
    [-5, ''],
    ['abc', ''],
    [1000000000, '277:46:40'],
    [90061999, '25:01:01'],
  ])('%s → %j', (value, expected) => {
    expect(countdownText(value)).toBe(expected)
  })
})

describe('activity rows', () => {
  const entries = (n) => Array.from({ length: n }, (_, i) => ({ id: i + 1 }))
  it.each([
    [0, []],
    [1, [[true, 1]]],
    [
      3,
      [
        [true, 1],
        [false, 2],
      ],
    ],
    [
      4,
      [
        [false, 2],
        [false, 2],
      ],
    ],
    [
      5,
      [
        [true, 1],
        [false, 2],
        [false, 2],
      ],
    ],
  ])('%d entries', (n, shape) => {
    expect(activityRows(entries(n)).map((row) => [row.wide, row.entries.length])).toEqual(shape)
  })
})

describe('question bank cards on home', () => {
  it('reads each field with its fallbacks', () => {
    expect(homeExamMenuCard({}, 2)).toEqual({ id: 3, name: '题库练习', desc: '', button_text: '开始练习', url: '', course_id: '', list: [] })
    expect(homeExamMenuCard({ course_id: 9, title: 'T', desc: 5, course_detail_url: 'c', list: [{ id: 1 }] }, 0)).toEqual({
      id: 9,
      name: 'T',
      desc: '',
      button_text: '开始练习',
      url: 'c',
      course_id: 9,
      list: [{ id: 1 }],
    })
  })
  it.each([
    ['section address', { url: 'card' }, { chapter_point_url: 'sec' }, 'sec'],
    ['card address', { url: 'card', course_id: 9 }, null, 'card'],
    ['course detail', { url: '', course_id: 9 }, null, 'app://courses/detail?course_id=9'],
    ['nothing', { url: '', course_id: '' }, null, ''],
  ])('%s', (_, card, section, expected) => {
    expect(examMenuTarget(card, section)).toBe(expected)
  })
})

describe('update decision', () => {
  const client = { versionName: '1.2.0', versionCode: 3 }
  it.each([
    [
      'newer code in data',
      { error_code: 0, data: { version_code: 4 } },
      { show: true, forceUpdate: false, title: '发现新版本', contentLines: ['发现新版本，请更新后继续使用。'] },
    ],
    ['below the lowest supported code', { error_code: 0, data: { version_code: 4, min_support_version_code: 4 } }, { forceUpdate: true }],
    ['a newer code offers even when the flag says no', { has_update: 0, version_code: 9 }, { show: true, versionCode: 9 }],
    ['has_update "true" with a lower code', { error_code: 0, has_update: 'true', version_code: 1 }, { show: true }],
    ['newer name only', { latest_version_name: '1.10.0' }, { versionName: '1.10.0', versionCode: 0 }],
    ['forced by flag', { need_update: 1, is_force: '1', update_title: '大更新' }, { forceUpdate: true, title: '大更新' }],
    [
      'content list with a blank line',
      { version_code: 9, content: ['修复问题', '', '提升速度'] },
      { content: '修复问题\n\n提升速度', contentLines: ['修复问题', '提升速度'] },
    ],
    ['CRLF content', { version_code: 9, update_content: 'a\r\nb\r\n' }, { contentLines: ['a', 'b'] }],
    ['store address first', { version_code: 9, download_url: 'd', web_url: 'w' }, { url: 'w' }],
    ['download address', { version_code: 9, wgt_url: 'g', url: 'u' }, { url: 'g' }],
  ])('%s', (_, body, expected) => {
    expect(updateOf(body, client).offer).toMatchObject(expected)
  })

  it.each([
    ['same code', { error_code: 0, data: { version_code: 3, version_name: '1.2.0' } }],
    ['failed answer', { error_code: 1, has_update: 1 }],
    ['empty answer', undefined],
    ['the stand-in echo', { error_code: 0, has_update: 0, version_name: '1.2.0', version_code: 3, force_update: 0, download_url: 'x' }],
  ])('no offer: %s', (_, body) => {
    expect(updateOf(body, client).offer).toBeNull()
  })

  it('an expired session brings its new id and no offer', () => {
    expect(updateOf({ data: { is_expired: 1, sid: '9new' } }, client)).toEqual({ expired: true, sid: '9new', offer: null })
    expect(updateOf({ is_expired: 1 }, client)).toEqual({ expired: true, sid: '', offer: null })
  })

  it('sends the version of the client', () => {
    expect(updateCheckParams({ versionName: '', versionCode: undefined }, { pf: 'windows', code: 'kavio' })).toEqual({
      pf: 'windows',
      ver: '1.0.0',
      version_name: '1.0.0',
      verc: 0,
      version_code: 0,
      code: 'kavio',
    })
  })
})

describe('daily exercise courses', () => {
  const courses = [
    { id: 12, name: 'A', question_num: 10, checked: 1 },
    { id: 34, name: 'B', question_num: 5, checked: 0 },
    { id: 56, name: 'C', question_num: '7', checked: true },
  ]
  it.each([
    [0, 17, [12, 56]],
    [1, 22, [12, 34, 56]],
    [2, 0, []],
  ])('mode %d', (mode, sum, ids) => {
    const state = recountCourses(courses, mode)
    expect(state.sum).toBe(sum)
    expect(state.check_course_ids).toEqual(ids)
  })
  it('"全部" ticks all unless all are ticked', () => {
    expect(toggleAllMode(courses)).toBe(1)
    expect(toggleAllMode(recountCourses(courses, 1).chapter_menus)).toBe(2)
  })
  it('every id is followed by a comma', () => {
    expect(courseIdsText([12, 34])).toBe('12,34,')
    expect(courseIdsText([])).toBe('')
  })
})
