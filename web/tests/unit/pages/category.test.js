// The examination choice with a faked service, through the real request
// layer: a refused switch opens the service's address once, whoever follows it.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import CategoryPage from '../../../src/pages/category/index.vue'
import { useFakeService } from '../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, toasts } = service
beforeEach(() => serve({ 'categories/menu_v2': { error_code: 0, my_menus: [], menus: [] } }))
const redirects = () => service.router.redirectTo.mock.calls.map(([o]) => o.url)

describe('a refused examination switch', () => {
  it.each([
    [
      '-100: the request layer follows, the page does not',
      { error_code: -100, error_reason: '请先登录', error_url: 'app://users/login' },
      '请先登录',
      ['/pages/login/index'],
    ],
    [
      '-99 under data: the same',
      { error_code: -99, data: { error_url: 'app://users/multiple_account_login?k=1' } },
      '切换考试失败',
      ['/pages/multiple_account/index?k=1'],
    ],
    ['another code: the page follows', { error_code: 4, error_url: 'app://home/exam_menu' }, '切换考试失败', ['/pages/exam_menu/index']],
  ])('%s', async (_, answer, toast, expected) => {
    serve({ 'home/change_examination_code1_v4': answer })
    const page = open(CategoryPage)
    page.vm.onLoad({})
    await page.vm.changeExamination(5, '护士')
    await vi.advanceTimersByTimeAsync(500)
    await flushPromises()
    expect(toasts()).toEqual([toast])
    expect(redirects()).toEqual(expected)
  })
})

describe('the tree follows the right pane', () => {
  // Boxes as the window lays them out: the navigation bar ends at 44, the
  // page's own window (its scroll area) starts there, the search bar takes
  // 53 px of it and the tree starts at 97.
  const BOXES = { body: 44, tree: 97, menus7: [-356, 54], menus9: [64, 274] }
  function boxOf(el) {
    const box = (top, bottom = top + 10) => ({ top, bottom, left: 0, right: 0, width: 0, height: bottom - top, x: 0, y: top })
    if (el.classList.contains('k-page__body')) return box(BOXES.body)
    if (el.classList.contains('category-tree')) return box(BOXES.tree)
    const anchor = el.dataset?.anchor
    return anchor && BOXES[anchor] ? box(...BOXES[anchor]) : box(0, 0)
  }

  it('measures from the top of the page window and highlights a category whose number is a text', async () => {
    serve({
      'categories/menu_v2': {
        error_code: 0,
        my_menus: [],
        menus: [
          { cid: '7', name: '医学', sub_menus: [{ cid: 71, name: '护士' }] },
          { cid: '9', name: '财会', sub_menus: [{ cid: 91, name: '会计' }] },
        ],
      },
    })
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function rect() {
      return boxOf(this)
    })
    const host = document.createElement('div')
    host.className = 'k-page__body'
    document.body.append(host)
    const page = mount(CategoryPage, { attachTo: host })
    try {
      await flushPromises()
      expect(page.find('.menus__cat--on').text()).toBe('医学')
      await page.find('.menus__right').trigger('scroll')
      expect(page.find('.menus__cat--on').text()).toBe('财会')
    } finally {
      page.unmount()
      host.remove()
      vi.restoreAllMocks()
    }
  })
})
