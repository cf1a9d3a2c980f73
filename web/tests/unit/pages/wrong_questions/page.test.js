// The collection overviews with a faked service: tabs then the overview,
// a tab's course_type, a failed tab call, the plain lists without tabs, and
// what a tap opens.
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import WrongPage from '../../../../src/pages/wrong_questions/index.vue'
import FavouritesPage from '../../../../src/pages/collect_questions/index.vue'
import WrongListPage from '../../../../src/pages/wrong_paper_list/index.vue'
import NotesPage from '../../../../src/pages/notes/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, sentTo } = service

const TABS = {
  error_code: 0,
  tab_list: [
    { key: 'all', name: '全部' },
    { key: 'p', name: '章节练习', course_type: 'practice' },
  ],
}
const menu = (name) => ({
  error_code: 0,
  today_list: { name: `今日${name}`, do_num: 0, total_num: 2, url: 'app://questions/list?method=user_questions&type=2&day=1' },
  course_list: [
    {
      name: '内科',
      do_num: 1,
      total_num: 3,
      url: 'app://questions/list?method=user_questions&type=2&course_id=5',
      url1: 'app://user_questions/chapter_index?type=2&course_id=5',
    },
  ],
})

async function show(component, query) {
  const page = open(component)
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return page
}

describe('collection overviews', () => {
  it('loads the tabs, then the overview of the chosen tab; a tab change reloads only the overview', async () => {
    serve({ 'user_questions/tab_list_v2': TABS, 'user_questions/menu_v3': menu('错题') })
    const page = await show(WrongPage, {})
    expect(page.text()).toContain('今日错题 (0/2)')
    expect(page.text()).toContain(' 全部错题 ')
    expect(page.findAll('.overview__row--all')).toHaveLength(2)
    expect(platform.showLoading).toHaveBeenCalledWith({ title: '加载中...' })
    await page.findAll('.overview__tab')[1].trigger('click')
    await flushPromises()
    expect(page.find('.overview__tab--on').text()).toBe('章节练习')
    expect(sentTo('user_questions/tab_list_v2')).toEqual([{ type: '2', title: '我的错题', aggregate: '1' }].map((p) => expect.objectContaining(p)))
    expect(sentTo('user_questions/menu_v3').map((s) => s.course_type)).toEqual([undefined, 'practice'])
    // Shown again (back from practice): same tab, figures refreshed.
    page.vm.onShow()
    await flushPromises()
    expect(sentTo('user_questions/menu_v3').map((s) => s.course_type)).toEqual([undefined, 'practice', 'practice'])
    expect(platform.hideLoading.mock.calls.length).toBe(platform.showLoading.mock.calls.length)
  })

  // A slow tab, then a quick one: the quick tab is asked for at once, and
  // the slow tab's answer, arriving last, is never drawn under it.
  it.each([
    ['wrong questions', WrongPage],
    ['favourites', FavouritesPage],
    ['notes', NotesPage],
  ])('%s: a tab left while its answer is on the way never shows its rows', async (_, component) => {
    const tabs = { error_code: 0, tab_list: [...TABS.tab_list, { key: 'e', name: '模拟考试', course_type: 'exam' }] }
    const waiting = []
    serve({
      'user_questions/tab_list_v2': tabs,
      'user_questions/menu_v3': (sent) =>
        sent.course_type === 'practice' ? new Promise((resolve) => waiting.push(() => resolve(menu('慢')))) : menu(sent.course_type || '首'),
    })
    const page = await show(component, {})
    await page.findAll('.overview__tab')[1].trigger('click')
    await flushPromises()
    await page.findAll('.overview__tab')[2].trigger('click')
    await flushPromises()
    expect(sentTo('user_questions/menu_v3').map((s) => s.course_type)).toEqual([undefined, 'practice', 'exam'])
    expect(page.text()).toContain('今日exam')
    waiting.forEach((release) => release())
    await flushPromises()
    expect(page.find('.overview__tab--on').text()).toBe('模拟考试')
    expect(page.text()).toContain('今日exam')
    expect(page.text()).not.toContain('今日慢')
    const last = (fn) => fn.mock.invocationCallOrder.at(-1)
    expect(last(platform.hideLoading)).toBeGreaterThan(last(platform.showLoading))
  })

  it('a wrong-question course row opens url1; a favourite course row opens url', async () => {
    serve({ 'user_questions/tab_list_v2': TABS, 'user_questions/menu_v3': menu('错题') })
    const wrong = await show(WrongPage, {})
    await wrong.findAll('.overview__row')[1].trigger('click')
    const favourites = await show(FavouritesPage, { type: '1' })
    await favourites.findAll('.overview__row')[1].trigger('click')
    await flushPromises()
    expect(service.router.navigateTo.mock.calls.map(([o]) => o.url)).toEqual([
      '/pages/user_question_chapter_list/index?type=2&course_id=5',
      '/pages/training_question/index?method=user_questions&type=2&course_id=5',
    ])
  })

  it('a failed tab call stops there and keeps what was shown', async () => {
    serve({ 'user_questions/tab_list_v2': TABS, 'user_questions/menu_v3': menu('错题') })
    const page = await show(WrongPage, {})
    serve({ 'user_questions/tab_list_v2': { error_code: 1, error_reason: 'x' } })
    page.vm.onShow()
    await flushPromises()
    expect(sentTo('user_questions/menu_v3')).toHaveLength(1)
    expect(page.text()).toContain('今日错题 (0/2)')
    expect(platform.hideLoading.mock.calls.length).toBe(platform.showLoading.mock.calls.length)
  })

  it('a plain list sends aggregate 0 and never asks for tabs', async () => {
    serve({ 'user_questions/menu_v3': menu('错题') })
    const page = await show(WrongListPage, { type: '2', chapter_menu_id: '9', title: '第一章' })
    expect(sentTo('user_questions/menu_v3')).toEqual(
      [{ type: '2', chapter_menu_id: '9', title: '第一章', aggregate: '0' }].map((p) => expect.objectContaining(p)),
    )
    expect(page.find('.overview__tabs').exists()).toBe(false)
    expect(page.text()).toContain('内科 (1/3)')
  })
})
