// The paper list with a faked service: exam counts, rates, the exam mode
// switched off, the papers open after each reload, and paging.
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import PaperListPage from '../../../../src/pages/chapter_menu_paper_list/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const { serve, open, sentTo } = useFakeService()

describe('paper list', () => {
  it('exam counts, rates, no exam mode, and the opened paper after a reload', async () => {
    const papers = [
      { id: 1, name: '甲', examination_count: 2, max_score: 88, all_num: 10, total_num: 40, right_num: 7, has_buy: 1 },
      { id: 2, name: '乙', examination_count: 0, show_position: 1, show_position_text: '上次做到', has_buy: 1 },
    ]
    serve({ 'chapter_menus/list_old_exam': { error_code: 0, chapter_menus: papers, not_exam_model: 0 } })
    const page = open(PaperListPage)
    page.vm.onLoad({})
    await page.vm.onShow()
    await flushPromises()
    expect(page.findAll('.paper--open')).toHaveLength(1)
    expect(page.find('.paper--open').text()).toContain('上次做到')
    expect(page.find('.paper--open .paper-mode--exam').text()).toBe('考试模式')
    await page.findAll('.paper__head')[0].trigger('click')
    const first = page.findAll('.paper')[0]
    expect(first.find('.paper-mode--exam').text()).toBe('考试模式 完成2次 最高得分 88')
    expect(first.find('.paper-mode--practice').text()).toBe('练习模式 完成度: 25% 正确率: 70%')
    serve({ 'chapter_menus/list_old_exam': { error_code: 0, chapter_menus: papers, not_exam_model: 1 } })
    await page.vm.onShow()
    await flushPromises()
    expect(page.findAll('.paper--open')).toHaveLength(1)
    expect(page.find('.paper-mode--exam').exists()).toBe(false)
    expect(page.find('.paper-mode--practice').exists()).toBe(true)
  })

  it('a next page appends papers and keeps which are open', async () => {
    serve({
      'chapter_menus/list_old_exam': (sent) =>
        Number(sent.page) === 1
          ? { error_code: 0, chapter_menus: [{ name: '甲' }], current_page: 1, total_page: 2 }
          : { error_code: 0, chapter_menus: [{ name: '乙', show_position: 1 }], current_page: 2, total_page: 2 },
    })
    const page = open(PaperListPage)
    page.vm.onLoad({ course_id: '8' })
    page.vm.onShow()
    await flushPromises()
    page.vm.onReachBottom()
    await flushPromises()
    expect(page.findAll('.paper__name').map((n) => n.text())).toEqual(['甲', '乙'])
    expect(page.findAll('.paper').map((p) => p.classes('paper--open'))).toEqual([true, false])
    expect(sentTo('chapter_menus/list_old_exam').map((sent) => [sent.course_id, sent.page])).toEqual([
      ['8', 1],
      ['8', 2],
    ])
  })
})
