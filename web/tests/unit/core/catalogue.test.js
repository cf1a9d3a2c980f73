// The catalogue's rules: the examination tree, the right pane's current
// section, the switch with its fallback and mirror, question-bank progress
// and the progress row.
import { readEnvelope } from '../../../src/core/envelope.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  buildMenusState,
  examMenuProgressText,
  libraryCard,
  normalizeCategory,
  percentText,
  progressRow,
  sectionInView,
  switchExamination,
} from '../../../src/core/catalogue.js'
import { readMirror, writeMirror } from '../../../src/core/home.js'
import { platform } from '../../../src/framework/index.js'
import { fakePlatform } from '../helpers/platform.js'

let fake
beforeEach(() => {
  fake = fakePlatform()
})
afterEach(() => fake.restore())

const exam = (cid, name) => ({ cid, name, examination_id: cid })

const menusStateOf = (answer) => buildMenusState(readEnvelope(answer))

describe('examination tree', () => {
  it('plain examinations become one group without a head', () => {
    const c = normalizeCategory({ cid: 1, name: '医学', sub_menus: [exam(11, 'A'), exam(12, 'B')] })
    expect(c.sub_menus).toEqual([{ sub_menus: [exam(11, 'A'), exam(12, 'B')] }])
  })

  it('beside groups, a plain examination (or an empty group) becomes a group of one headed by its name', () => {
    const c = normalizeCategory({
      cid: 2,
      name: '财会',
      sub_menus: [{ cid: 20, name: '初级', sub_menus: [exam(21, 'X')] }, exam(22, 'Y'), { cid: 23, name: 'Z', sub_menus: [] }],
    })
    expect(c.sub_menus.map((g) => [g.name, g.sub_menus.map((e) => e.name)])).toEqual([
      ['初级', ['X']],
      ['Y', ['Y']],
      ['Z', ['Z']],
    ])
    expect(c.sub_menus[1].sub_menus[0]).toEqual(exam(22, 'Y'))
  })

  it('marks the learner\'s examinations and opens at "我的考试"', () => {
    const state = menusStateOf({
      error_code: 0,
      my_menus: [
        { examination_id: 12, name: 'B', is_vip: 1 },
        { examination_id: 31, name: 'Q', is_vip: 0 },
      ],
      menus: [
        { cid: 1, name: '医学', sub_menus: [exam(11, 'A'), exam(12, 'B')] },
        { cid: 3, name: '其他' },
      ],
    })
    expect(state.curId).toBe(0)
    expect(state.toView).toBe('menus0')
    expect(state.menusDataIds).toEqual([1, 3])
    expect(state.myMenus.map((e) => [e.cid, e.selected])).toEqual([
      [12, true],
      [31, true],
    ])
    expect(state.menusData[0].sub_menus[0].sub_menus.map((e) => [e.cid, e.selected, e.is_vip])).toEqual([
      [11, false, false],
      [12, true, true],
    ])
    expect(state.menusData[1].sub_menus).toEqual([{ sub_menus: [] }])
  })

  it('without examinations of the learner the first category is current; a failed answer gives nothing', () => {
    expect(menusStateOf({ error_code: 0, menus: [{ cid: 5, name: 'x', sub_menus: [] }] })).toMatchObject({ curId: 5, toView: 'menus5' })
    expect(menusStateOf({ error_code: 1, menus: [] })).toBeNull()
    expect(menusStateOf('text')).toBeNull()
  })

  it.each([
    [
      'first section at the top',
      [
        { id: 'menus0', top: 0, bottom: 300 },
        { id: 'menus4', top: 300, bottom: 600 },
      ],
      4,
      null,
    ],
    [
      'scrolled into the second',
      [
        { id: 'menus0', top: -400, bottom: -100 },
        { id: 'menus4', top: 20, bottom: 500 },
      ],
      0,
      4,
    ],
    [
      'a short section near its end is skipped',
      [
        { id: 'menus4', top: -100, bottom: 150 },
        { id: 'menus7', top: 150, bottom: 600 },
      ],
      4,
      null,
    ],
    ['same as current', [{ id: 'menus4', top: 0, bottom: 500 }], 4, null],
    ['never 我的考试 by scrolling', [{ id: 'menus0', top: 0, bottom: 500 }], 4, null],
  ])('right pane: %s', (_, sections, cur, expected) => {
    expect(sectionInView(sections, cur)).toBe(expected)
  })
})

describe('switching the examination', () => {
  function deps(answers) {
    const api = { getApiRequest: vi.fn(async (path) => answers[path]) }
    return { api, navigateByUrl: vi.fn(), goLogin: vi.fn(), showToast: vi.fn(), setDeviceSid: vi.fn(), storage: platform }
  }

  it('mirrors the chosen examination when the answer names none, and goes home', async () => {
    const d = deps({ 'home/change_examination_code1_v4': { data: { error_code: 0, current_examination_id: 0 } } })
    await switchExamination({ id: 12, name: ' 护士 ', query: { src: '' } }, d)
    expect(d.api.getApiRequest).toHaveBeenCalledWith('home/change_examination_code1_v4', { examination_id: 12, is_back_data: 0, src: '' })
    expect(readMirror()).toEqual({ id: 12, name: '护士' })
    expect(d.navigateByUrl).toHaveBeenCalledWith('app://home', { replace: true })
  })

  it("falls back to the second endpoint on a 404 and takes the service's names and session id", async () => {
    const d = deps({
      'home/change_examination_code1_v4': { data: { error_code: -404, error_reason: 'HTTP 404' }, statusCode: 200 },
      'home/change_examination_code2_v4': {
        data: { error_code: 0, sid: '7snew', current_examination_id: '33', examination_name: '药师', error_url: ' app://home/exam_menu ' },
      },
    })
    await switchExamination({ id: 12, name: 'x', query: { src: 'home', back_url: 'app://home/exam_menu' } }, d)
    expect(d.api.getApiRequest.mock.calls[1]).toEqual([
      'home/change_examination_code2_v4',
      { examination_id: 12, is_back_data: 0, src: 'home', back_url: 'app://home/exam_menu' },
    ])
    expect(d.setDeviceSid).toHaveBeenCalledWith('7snew')
    expect(readMirror()).toEqual({ id: 33, name: '药师' })
    expect(d.navigateByUrl).toHaveBeenCalledWith('app://home/exam_menu', { replace: true })
  })

  it('a destination on the examination choice leads to sign-in with it as return address', async () => {
    const d = deps({ 'home/change_examination_code1_v4': { data: { error_code: 0, error_url: '/pages/category/index?x=1' } } })
    await switchExamination({ id: 5, name: 'n' }, d)
    expect(d.goLogin).toHaveBeenCalledWith('/pages/category/index')
    expect(d.navigateByUrl).not.toHaveBeenCalled()
  })

  it.each([
    ['the reason and the address', { error_code: 3, error_reason: '不可切换', error_url: 'app://home' }, '不可切换', true],
    ['the own text', { error_code: 3 }, '切换考试失败', false],
    // the request layer follows these by itself; a second follow would open two pages
    ['the reason, the address left to the request layer', { error_code: -100, error_reason: '请登录', error_url: 'app://users/login' }, '请登录', false],
    ['the address under data', { error_code: 3, data: { error_url: 'app://home' } }, '切换考试失败', true],
  ])('a refusal shows %s', async (_, body, toast, follows) => {
    writeMirror(4, '旧')
    const d = deps({ 'home/change_examination_code1_v4': { data: body } })
    await switchExamination({ id: 5, name: 'n' }, d)
    expect(d.showToast).toHaveBeenCalledWith(toast)
    expect(d.navigateByUrl).toHaveBeenCalledTimes(follows ? 1 : 0)
    expect(readMirror()).toEqual({ id: 4, name: '旧' })
  })

  it('an answer that is not a record', async () => {
    const d = deps({ 'home/change_examination_code1_v4': { data: 'garbage' } })
    await switchExamination({ id: 5, name: 'n' }, d)
    expect(d.showToast).toHaveBeenCalledWith('切换考试接口返回异常')
  })
})

describe('question banks and the progress row', () => {
  it.each([
    [{ desc: '共12题' }, '共12题'],
    [{ desc: '  ', total_num: 0, question_num: '20', do_num: 5 }, '已做: 5/20'],
    [{ all_num: 8, do_num: 'x' }, '已做: 0/8'],
    [{}, '开始练习'],
  ])('card text %j', (card, expected) => {
    expect(examMenuProgressText(card)).toBe(expected)
  })

  it('keeps an empty section list apart from a missing one', () => {
    expect(libraryCard({ id: 1, list: [] }, 0).list).toEqual([])
    expect('list' in libraryCard({ id: 1 }, 0)).toBe(false)
    expect(libraryCard({}, 1)).toMatchObject({ id: 2, name: '题库练习', all_num: '', button_text: '开始练习', url: '', course_id: '' })
  })

  it.each([
    [30, 120, '25.00'],
    [27, 30, '90.00'],
    [1, 3, '33.33'],
    [2, 3, '66.67'],
    [5, 0, '0.00'],
    ['x', 3, '0.00'],
  ])('%s over %s', (a, b, expected) => {
    expect(percentText(a, b)).toBe(expected)
  })

  it.each([
    [
      { do_num: 3, total_num: 120, all_num: 0 },
      { counts: '3/120', showRates: false, complete: '', accuracy: '', lastDone: false },
    ],
    [
      { do_num: 30, total_num: 120, all_num: 30, right_num: 27, show_position_text: '上次做到' },
      { counts: '30/120', showRates: true, complete: '25.00%', accuracy: '90.00%', lastDone: true },
    ],
  ])('row %j', (item, expected) => {
    expect(progressRow(item)).toEqual(expected)
  })
})
