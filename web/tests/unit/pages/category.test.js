// The examination choice with a faked service, through the real request
// layer: a refused switch opens the service's address once, whoever follows it.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import CategoryPage from '../../../src/pages/category/index.vue'
import { useFakeService } from '../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, toasts } = service
beforeEach(() => serve({ 'categories/menu_v2': { error_code: 0, my_menus: [], menus: [] } }))
const redirects = () => service.router.redirectTo.mock.calls.map(([o]) => o.url)

describe('a refused examination switch', () => {
  it.each([
    ['-100: the request layer follows, the page does not', { error_code: -100, error_reason: '请先登录', error_url: 'app://users/login' }, '请先登录', ['/pages/login/index']],
    ['-99 under data: the same', { error_code: -99, data: { error_url: 'app://users/multiple_account_login?k=1' } }, '切换考试失败', ['/pages/multiple_account/index?k=1']],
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
