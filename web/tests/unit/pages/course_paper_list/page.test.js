// The past-paper courses with a faked service: the pull-down refresh that
// the page table turns on ends, the sign-in prompt, lists and paging.
import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import AppShell from '../../../../src/framework/components/AppShell.vue'
import { createMemoryHistory, createRouter, installRouter, platform } from '../../../../src/framework/index.js'
import { PAGE_TABLE, TAB_BAR } from '../../../../src/core/pageTable.js'
import CoursePaperPage from '../../../../src/pages/course_paper_list/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const ROUTE = '/pages/course_paper_list/index'
const service = useFakeService()
const { serve, open, sentTo } = service
const signIn = () => platform.setStorageSync('device_sid_0', '10001sabc')
const course = (n) => ({ id: n, name: `课程${n}`, url: `app://year_menus/list_old_exam?course_id=${n}` })

let shell
afterEach(() => {
  shell?.unmount()
  shell = null
})

// The page as the app shows it: the real page table row, the page stack and
// the page's scroll container with its pull-down.
async function showInApp() {
  const router = createRouter({
    pages: PAGE_TABLE,
    loaders: { [ROUTE]: () => Promise.resolve({ default: CoursePaperPage }) },
    history: createMemoryHistory(ROUTE),
    onError: () => {},
  })
  installRouter(router)
  shell = mount(AppShell, { props: { router, tabBar: TAB_BAR }, attachTo: document.body })
  router.start()
  await flushPromises()
  return shell
}

async function pullDown(wrapper) {
  const body = wrapper.find('.k-page__body')
  await body.trigger('pointerdown', { clientY: 10, pointerId: 1 })
  await body.trigger('pointermove', { clientY: 260, pointerId: 1 })
  await body.trigger('pointerup', { clientY: 260, pointerId: 1 })
}

describe('past-paper courses', () => {
  it.each([
    ['signed in, the list reloads', true],
    ['without a session, the prompt shows again', false],
  ])('a pull-down refresh ends: %s', async (_, signedIn) => {
    if (signedIn) signIn()
    let calls = 0
    serve({ 'courses/list_old_exam': () => ({ error_code: 0, courses: [course(++calls)] }) })
    const app = await showInApp()
    await pullDown(app)
    if (signedIn) expect(app.text()).toContain('正在刷新...')
    await flushPromises()
    expect(app.text()).not.toContain('正在刷新...')
    expect(sentTo('courses/list_old_exam')).toHaveLength(signedIn ? 2 : 0)
    if (signedIn) expect(app.find('.old-exam__row').text()).toContain('课程2')
    else expect(document.body.textContent).toContain('需要授权登录')
  })

  it('a refresh whose answer fails still ends and keeps the list', async () => {
    signIn()
    serve({ 'courses/list_old_exam': { error_code: 0, courses: [course(1)] } })
    const app = await showInApp()
    serve({ 'courses/list_old_exam': new Error('down') })
    await pullDown(app)
    await flushPromises()
    expect(app.text()).not.toContain('正在刷新...')
    expect(app.findAll('.old-exam__row')).toHaveLength(1)
  })

  it('without a session shows the sign-in prompt over the window and loads nothing', async () => {
    const page = open(CoursePaperPage)
    page.vm.onLoad({})
    await page.vm.onShow()
    await flushPromises()
    expect(document.body.querySelector('[role="dialog"]').textContent).toContain('需要授权登录')
    expect(sentTo('courses/list_old_exam')).toEqual([])
  })

  it('takes a text 0; quick entries come with the first page; the query and page number go out; pages to the end', async () => {
    signIn()
    serve({
      'courses/list_old_exam': (sent) =>
        Number(sent.page) === 1
          ? { error_code: '0', courses: [course(1)], error_list: [{ name: '真题错题', url: 'app://x' }], current_page: 1, total_page: 2 }
          : { error_code: 0, data: { courses: [course(2)], current_page: 2, total_page: 2 } },
    })
    const page = open(CoursePaperPage)
    page.vm.onLoad({ examination_id: '4', title: '历年真题' })
    await page.vm.onShow()
    await flushPromises()
    expect(page.vm.courses).toHaveLength(1)
    expect(page.find('.old-exam__quick').text()).toContain('真题错题')
    await page.vm.onReachBottom()
    await flushPromises()
    expect(page.findAll('.old-exam__row').map((row) => row.text())).toEqual(['课程1', '课程2'])
    await page.vm.onReachBottom()
    expect(sentTo('courses/list_old_exam').map((sent) => [sent.examination_id, sent.title, sent.page])).toEqual([
      ['4', '历年真题', 1],
      ['4', '历年真题', 2],
    ])
  })
})
