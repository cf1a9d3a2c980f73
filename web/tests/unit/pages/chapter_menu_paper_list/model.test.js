import { describe, expect, it } from 'vitest'
import { examModeOffered, openedPapers, paperModeUrl, paperPage, preparePapers } from '../../../../src/pages/chapter_menu_paper_list/model.js'

describe('paper list', () => {
  it('rates need every figure above 0 and are rounded numbers; ids count from the whole list', () => {
    const papers = preparePapers(
      [
        { id: 1, all_num: 10, total_num: 40, right_num: 0 },
        { id: 2, all_num: 10, total_num: 40, right_num: 7 },
        { id: 3, all_num: 1, total_num: 3, right_num: 1 },
        { name: 'no id' },
      ],
      100,
    )
    expect(papers.map((p) => [p.id, p.complete_rate, p.rate])).toEqual([
      [1, 0, 0],
      [2, 25, 70],
      [3, 33.33, 100],
      ['menu_103', 0, 0],
    ])
  })

  it.each([
    ['no position: the first', [{ id: 'a' }, { id: 'b' }, { id: 'c' }], { a: true }],
    ['the first with a position', [{ id: 'a' }, { id: 'b' }, { id: 'c', show_position: 2 }], { c: true }],
    [
      'only the first of two',
      [
        { id: 'a', show_position: 1 },
        { id: 'b', show_position: 1 },
      ],
      { a: true },
    ],
    ['empty list', [], {}],
  ])('opened: %s', (_, papers, expected) => {
    expect(openedPapers(papers)).toEqual(expected)
  })

  it('the first page resets the open papers, a later one keeps them; both bring not_exam_model', () => {
    const result = (items) => ({ ok: true, items, body: { not_exam_model: 1 } })
    const first = paperPage(result([{ name: 'a' }, { name: 'b', show_position: 1 }]), 'first')
    expect(first.items.map((p) => p.id)).toEqual(['menu_0', 'menu_1'])
    expect(first.patch).toEqual({ not_exam_model: 1, expandedItems: { menu_1: true } })
    const next = paperPage(result([{ name: 'c' }]), 'next', 2)
    expect(next.items[0].id).toBe('menu_2')
    expect(next.patch).toEqual({ not_exam_model: 1 })
    const failed = { ok: false, items: [] }
    expect(paperPage(failed, 'first')).toBe(failed)
  })

  it.each([
    [0, true],
    ['0', true],
    [undefined, true],
    [1, false],
    ['1', false],
  ])('exam mode offered with not_exam_model %j: %s', (flag, offered) => {
    expect(examModeOffered(flag)).toBe(offered)
  })

  it.each([
    [{ has_buy: 1, examination_url: 'e', url: 'p', buy_url: 'b' }, 'exam', 'e'],
    [{ has_buy: 1, examination_url: 'e', url: 'p', buy_url: 'b' }, 'practice', 'p'],
    [{ has_buy: 0, examination_url: 'e', url: 'p', buy_url: 'b' }, 'exam', 'b'],
    [{ has_buy: 0, examination_url: 'e', url: 'p', buy_url: 'b' }, 'practice', 'b'],
  ])('mode address %j %s', (paper, mode, expected) => {
    expect(paperModeUrl(paper, mode)).toBe(expected)
  })
})
