// The progress-row lists (chapter list, wrong-question chapters, course
// list) with a faked service: the query goes out unchanged with the page
// number, pages follow on reaching the bottom while the service has more,
// each showing starts over, a failed reload keeps the rows, taps follow the
// page's rule.
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import ChapterListPage from '../../../../src/pages/chapter_menu_list/index.vue'
import WrongChaptersPage from '../../../../src/pages/user_question_chapter_list/index.vue'
import CourseListPage from '../../../../src/pages/course_list/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, sentTo } = service
const rows = (page) => page.findAll('.progress-row').map((row) => row.find('.progress-row__name span').text())

// page n of a list of `total` pages with one entry each
const paged = (field, total) => (sent) => {
  const n = Number(sent.page)
  return {
    error_code: 0,
    [field]: [{ id: n, name: `第${n}项`, is_next: 1, url: `app://chapter_menus/index?course_id=${n}`, is_vip: 1 }],
    current_page: n,
    total_page: total,
  }
}

describe.each([
  ['chapter list', ChapterListPage, 'chapter_menus/index_v5', 'chapter_menus', { course_id: '3', title_name: '内科' }],
  ['wrong-question chapters', WrongChaptersPage, 'user_questions/chapter_index', 'chapter_menus', { type: '2', course_id: '3' }],
  ['course list', CourseListPage, 'courses/list_v5', 'courses', { examination_id: '4', title: '课程' }],
])('%s', (_, Page, endpoint, field, query) => {
  async function show() {
    const page = open(Page)
    page.vm.onLoad(query)
    page.vm.onShow()
    await flushPromises()
    return page
  }

  it('pages to the end of what the service has, with the query and the page number', async () => {
    platform.setStorageSync('device_sid_0', '10001sabc')
    serve({ [endpoint]: paged(field, 3) })
    const page = await show()
    expect(rows(page)).toEqual(['第1项'])
    for (let i = 0; i < 4; i += 1) {
      page.vm.onReachBottom()
      await flushPromises()
    }
    expect(rows(page)).toEqual(['第1项', '第2项', '第3项'])
    expect(sentTo(endpoint)).toEqual([1, 2, 3].map((n) => ({ ...sentTo(endpoint)[0], ...query, page: n })))
    page.vm.onShow()
    await flushPromises()
    expect(rows(page)).toEqual(['第1项'])
    await page.find('.progress-row').trigger('click')
    expect(service.router.navigateTo).toHaveBeenCalled()
  })

  it('a failed reload keeps the rows without a message; a failed first load offers a retry', async () => {
    serve({ [endpoint]: new Error('down') })
    const page = await show()
    expect(page.text()).toContain('加载失败')
    serve({ [endpoint]: paged(field, 1) })
    await page.find('.k-paged__retry').trigger('click')
    await flushPromises()
    expect(rows(page)).toEqual(['第1项'])
    serve({ [endpoint]: { error_code: 3, error_reason: '忙' } })
    page.vm.onShow()
    await flushPromises()
    expect(rows(page)).toEqual(['第1项'])
    expect(page.find('.k-paged__retry').exists()).toBe(false)
    expect(platform.showToast).not.toHaveBeenCalled()
  })

  it('reads the list under data too', async () => {
    serve({ [endpoint]: { error_code: 0, data: { [field]: [{ id: 9, name: '数据里' }] } } })
    const page = await show()
    expect(rows(page)).toEqual(['数据里'])
  })
})
