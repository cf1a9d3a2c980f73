// The comment pages with a faked service: the overview's tabs and rows, the
// comment, reply and liked lists (search, paging, taps, deletion) and the
// combined list's tabs.
import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import OverviewPage from '../../../../src/pages/user_comments/index.vue'
import CommentListPage from '../../../../src/pages/user_comment_list/index.vue'
import ReplyListPage from '../../../../src/pages/user_comment_reply_list/index.vue'
import LikedListPage from '../../../../src/pages/user_comment_favorites_list/index.vue'
import CombinedPage from '../../../../src/pages/comments/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, toasts, sentTo } = service

async function show(component, query = {}) {
  const titles = []
  const page = open(component)
  service.router.top = () => ({
    set title(value) {
      titles.push(value)
    },
  })
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return { page, titles }
}
const opened = () => service.router.navigateTo.mock.calls.map(([o]) => o.url)

const comment = (n, extra = {}) => ({
  comment_id: String(n),
  created_at_text: `t${n}`,
  describe: `<p>评论${n}</p>`,
  chapter_question_content: `<p>题${n}</p>`,
  url: `app://questions/list?method=chapter_questions&q=${n}`,
  ...extra,
})
const commentPages = (total) => (sent) => {
  const page = Number(sent.page)
  return { error_code: 0, current_page: page, total_page: total, user_comments: [comment(page * 2 - 1), comment(page * 2)] }
}

describe('comment overview', () => {
  it("shows the tab's defaults, then its counts; a row without an address opens nothing", async () => {
    serve({ 'user_comments/menu': { error_code: 0, today_num: 3, yesterday_list: { name: '昨日评论', total_num: 1, url: 'app://user_comments/list?day=2' } } })
    const { page, titles } = await show(OverviewPage, { title: '我的发言' })
    expect(titles).toEqual(['我的发言'])
    expect(page.findAll('.overview__tab').map((t) => t.text())).toEqual(['评论', '赞过', '回复'])
    expect(page.findAll('.overview__row').map((r) => r.text())).toEqual(['今日评论 (3)', '昨日评论 (1)', '全部评论 (0)'])
    await page.findAll('.overview__row')[0].trigger('click')
    await page.findAll('.overview__row')[1].trigger('click')
    await flushPromises()
    expect(opened()).toEqual(['/pages/user_comment_list/index?day=2'])
    expect(sentTo('user_comments/menu')).toEqual([expect.objectContaining({ title: '我的发言' })])
    expect(platform.hideLoading.mock.calls.length).toBe(platform.showLoading.mock.calls.length)
  })

  it("a tab change resets the rows to the tab's names; a failure keeps them; the chosen tab again does nothing", async () => {
    serve({
      'user_comments/menu': { error_code: 0, today_num: 5 },
      'user_comment_replies/menu': { error_code: 0, all: 12 },
      'user_comment_favorites/menu': { error_code: 1, error_reason: '稍后再试' },
    })
    const { page } = await show(OverviewPage)
    await page.findAll('.overview__tab')[2].trigger('click')
    await flushPromises()
    expect(page.find('.overview__tab--on').text()).toBe('回复')
    expect(page.findAll('.overview__row').map((r) => r.text())).toEqual(['今日回复 (0)', '昨日回复 (0)', '全部回复 (12)'])
    await page.findAll('.overview__tab')[2].trigger('click')
    await page.findAll('.overview__tab')[1].trigger('click')
    await flushPromises()
    expect(page.findAll('.overview__row').map((r) => r.text())).toEqual(['今日赞过 (0)', '昨日赞过 (0)', '全部赞过 (0)'])
    expect(sentTo('user_comment_replies/menu')).toHaveLength(1)
    expect(toasts()).toEqual([])
    expect(platform.hideLoading.mock.calls.length).toBe(platform.showLoading.mock.calls.length)
  })

  it('an answer for a tab left meanwhile is not shown under the new tab', async () => {
    let release
    serve({
      'user_comments/menu': () => new Promise((resolve) => (release = () => resolve({ error_code: 0, today_num: 9 }))),
      'user_comment_replies/menu': { error_code: 0, today_num: 1 },
    })
    const page = open(OverviewPage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    await page.findAll('.overview__tab')[2].trigger('click')
    await flushPromises()
    release()
    await flushPromises()
    expect(page.findAll('.overview__row')[0].text()).toBe('今日回复 (1)')
  })
})

describe('comment, reply and liked lists', () => {
  it('a search sends only the page and the text; clearing sends the day filter again', async () => {
    serve({ 'user_comments/search_list': commentPages(1) })
    const { page, titles } = await show(CommentListPage, { day: '1', title: '今日评论' })
    expect(titles).toEqual(['今日评论'])
    expect(page.find('.k-search__field').attributes('placeholder')).toBe('请输入关键词查找评论内容')
    expect(page.find('.k-search__clear').exists()).toBe(false)
    await page.find('.k-search__field').setValue('评论1')
    expect(page.find('.k-search__clear').exists()).toBe(true)
    await page.find('form').trigger('submit')
    await flushPromises()
    await page.find('.k-search__clear').trigger('click')
    await flushPromises()
    expect(page.find('.k-search__clear').exists()).toBe(false)
    expect(sentTo('user_comments/search_list')).toEqual(
      [
        { day: '1', page: 1 },
        { page: 1, note_content: '评论1' },
        { day: '1', page: 1 },
      ].map((sent) => expect.objectContaining(sent)),
    )
    expect(sentTo('user_comments/search_list')[1]).not.toHaveProperty('day')
    expect(sentTo('user_comments/search_list')[0]).not.toHaveProperty('title')
  })

  it('a search with an empty field says so and sends nothing', async () => {
    serve({ 'user_comments/search_list': commentPages(1) })
    const { page } = await show(CommentListPage)
    await page.find('form').trigger('submit')
    await flushPromises()
    expect(toasts()).toEqual(['请输入搜索内容'])
    expect(sentTo('user_comments/search_list')).toHaveLength(1)
  })

  it('pages down to the end text and starts again at page 1 when shown again', async () => {
    serve({ 'user_comments/search_list': commentPages(2) })
    const { page } = await show(CommentListPage)
    expect(page.text()).toContain('上拉加载更多')
    page.vm.onReachBottom()
    await flushPromises()
    expect(page.findAll('.k-comment').map((c) => c.find('.k-comment__time').text())).toEqual(['t1', 't2', 't3', 't4'])
    expect(page.text()).toContain('没有更多评论了')
    page.vm.onReachBottom()
    page.vm.onShow()
    await flushPromises()
    expect(sentTo('user_comments/search_list').map((s) => s.page)).toEqual([1, 2, 1])
    expect(page.vm.list).toHaveLength(2)
  })

  it.each([
    ['comment list', CommentListPage, 'user_comments/search_list', '暂无评论'],
    ['reply list', ReplyListPage, 'user_comment_replies/search_list', '暂无回复'],
    ['liked list', LikedListPage, 'user_comment_favorites/list', '暂无赞过内容'],
  ])('the %s says it is empty; a failed load shows the reason or its own text', async (_, component, endpoint, empty) => {
    serve({ [endpoint]: { error_code: 0, current_page: 1, total_page: 1, list: [] } })
    const { page } = await show(component)
    expect(page.text()).toContain(empty)
    serve({ [endpoint]: { error_code: 2, error_reason: '' } })
    page.vm.onShow()
    await flushPromises()
    serve({ [endpoint]: { error_code: 2, error_reason: '服务忙' } })
    page.vm.onShow()
    await flushPromises()
    expect(toasts()).toEqual(['加载失败', '服务忙'])
  })

  // The next page loads without an indicator: the footer keeps reading
  // "上拉加载更多" until the page is there.
  it.each([
    ['comment list', CommentListPage, 'user_comments/search_list'],
    ['reply list', ReplyListPage, 'user_comment_replies/search_list'],
    ['liked list', LikedListPage, 'user_comment_favorites/list'],
  ])('the %s loads its next page quietly', async (_, component, endpoint) => {
    let release
    const first = commentPages(2)
    serve({
      [endpoint]: (sent) => (Number(sent.page) === 1 ? { ...first(sent), list: first(sent).user_comments } : new Promise((resolve) => (release = resolve))),
    })
    const { page } = await show(component)
    page.vm.onReachBottom()
    await flushPromises()
    expect(sentTo(endpoint).map((s) => s.page)).toEqual([1, 2])
    expect(page.find('.k-paged__foot').text()).toBe('上拉加载更多')
    release({ error_code: 0, current_page: 2, total_page: 2, list: [comment(3)], user_comments: [comment(3)] })
    await flushPromises()
    expect(page.findAll('.k-comment')).toHaveLength(3)
    expect(page.find('.k-paged__foot').text()).not.toBe('上拉加载更多')
  })

  it('a tap opens the question, or shows why there is none', async () => {
    serve({
      'user_comment_favorites/list': {
        error_code: 0,
        current_page: 1,
        total_page: 1,
        list: [comment(1), comment(2, { url: '' }), comment(3, { url: '', message: '题目已下架' })],
      },
    })
    const { page } = await show(LikedListPage, { day: '2' })
    expect(page.find('.k-search').exists()).toBe(false)
    expect(page.find('.k-comment__more').exists()).toBe(false)
    expect(sentTo('user_comment_favorites/list')).toEqual([expect.objectContaining({ day: '2', page: 1 })])
    for (const card of page.findAll('.k-comment')) await card.trigger('click')
    await flushPromises()
    expect(opened()).toEqual(['/pages/training_question/index?method=chapter_questions&q=1'])
    expect(toasts()).toEqual(['暂无关联题目', '题目已下架'])
    expect(page.text()).toContain('没有更多赞了')
  })

  it('a liked comment shows its quoted comment; a reply shows its source only with both text and nickname', async () => {
    serve({
      'user_comment_favorites/list': { error_code: 0, list: [comment(1, { refer_data: { content: '<p>被引用</p>' } })] },
      'user_comment_replies/search_list': {
        error_code: 0,
        list: [
          { user_comment_reply_id: '7', content: '我的回复', reply_content: '原评论', reply_user_nickname: '小王' },
          { user_comment_reply_id: '8', content: '另一条', reply_content: '原评论' },
        ],
      },
    })
    const { page: liked } = await show(LikedListPage)
    expect(liked.find('.k-comment__quote').text()).toBe('被引用')
    const { page: replies } = await show(ReplyListPage)
    expect(replies.find('.k-search__field').attributes('placeholder')).toBe('请输入关键词查找回复内容')
    const cards = replies.findAll('.k-comment')
    expect(cards[0].find('.k-comment__source').text()).toBe('@小王：原评论')
    expect(cards[1].find('.k-comment__source').exists()).toBe(false)
    expect(replies.text()).toContain('没有更多回复了')
  })

  it('deleting the second of three asks first and leaves the first and the third in order', async () => {
    serve({
      'user_comments/search_list': { error_code: 0, current_page: 1, total_page: 1, user_comments: [comment(1), comment(2), comment(3)] },
      'user_comments/delete_comment': { error_code: 0 },
    })
    const { page } = await show(CommentListPage)
    platform.showModal.mockResolvedValueOnce({ confirm: false })
    await page.findAll('.k-comment__more')[1].trigger('click')
    await flushPromises()
    expect(sentTo('user_comments/delete_comment')).toEqual([])
    await page.findAll('.k-comment__more')[1].trigger('click')
    await flushPromises()
    expect(platform.showModal.mock.calls.at(-1)[0]).toMatchObject({
      title: '提示',
      content: '你确定要删除此评论吗？',
      confirmText: '确定删除',
      showCancel: true,
    })
    expect(sentTo('user_comments/delete_comment')).toEqual([expect.objectContaining({ comment_id: '2' })])
    expect(page.findAll('.k-comment__time').map((t) => t.text())).toEqual(['t1', 't3'])
    expect(toasts()).toEqual(['删除成功'])
    expect(opened()).toEqual([])
  })

  it('a refused reply deletion keeps the reply and says why', async () => {
    serve({
      'user_comment_replies/search_list': { error_code: 0, list: [{ user_comment_reply_id: '7', content: 'a' }, { content: 'no id' }] },
      'user_comment_replies/delete': { error_code: 1, error_reason: '' },
    })
    const { page } = await show(ReplyListPage)
    await page.findAll('.k-comment__more')[0].trigger('click')
    await flushPromises()
    expect(platform.showModal.mock.calls[0][0]).toMatchObject({ title: '提示', content: '你确定要删除此回复吗？', confirmText: '确定删除' })
    expect(sentTo('user_comment_replies/delete')).toEqual([expect.objectContaining({ user_comment_reply_id: '7' })])
    await page.findAll('.k-comment__more')[1].trigger('click')
    await flushPromises()
    expect(platform.showModal).toHaveBeenCalledTimes(1)
    expect(page.vm.list).toHaveLength(2)
    expect(toasts()).toEqual(['删除失败'])
  })
})

describe('combined list', () => {
  it('switching from 评论 to 回复 empties the list and loads page 1 of the replies', async () => {
    serve({
      'user_comments/search_list': commentPages(2),
      'user_comment_replies/search_list': () => new Promise(() => {}),
    })
    const { page } = await show(CombinedPage, { day: '1' })
    page.vm.onReachBottom()
    await flushPromises()
    expect(page.findAll('.k-comment')).toHaveLength(4)
    expect(page.text()).toContain('哎呀，已经到底了~')
    await page.findAll('.k-tabs__tab')[2].trigger('click')
    await flushPromises()
    expect(page.findAll('.k-comment')).toHaveLength(0)
    expect(sentTo('user_comment_replies/search_list')).toEqual([expect.objectContaining({ day: '1', page: 1 })])
    expect(sentTo('user_comments/search_list').map((s) => s.page)).toEqual([1, 2])
  })

  it('draws each item with its nickname and link; only the link opens; a failure changes nothing', async () => {
    serve({
      'user_comments/like_list': {
        error_code: 0,
        current_page: 1,
        total_page: 1,
        list: [
          { comment_id: 1, describe: '赞', refer_data: { url: 'app://questions/list?q=1', title: '题干' } },
          { id: 2, describe: '无题', user_nickname: '小李' },
        ],
      },
    })
    const { page } = await show(CombinedPage)
    await page.findAll('.k-tabs__tab')[1].trigger('click')
    await flushPromises()
    const cards = page.findAll('.k-comment')
    expect(cards.map((c) => c.find('.k-comment__name').text())).toEqual(['考友', '小李'])
    expect(cards[1].find('.k-comment__link').exists()).toBe(false)
    await cards[1].trigger('click')
    await cards[0].find('.k-comment__link').trigger('click')
    await flushPromises()
    expect(opened()).toEqual(['/pages/training_question/index?q=1'])
    serve({ 'user_comments/like_list': { error_code: 5, error_reason: '失败' } })
    page.vm.onShow()
    await flushPromises()
    expect(page.findAll('.k-comment')).toHaveLength(2)
    expect(toasts()).toEqual([])
  })

  it('a tab chosen while a load runs loads at once, and the late answer of the tab left is dropped', async () => {
    let release
    serve({
      'user_comments/search_list': () => new Promise((resolve) => (release = () => resolve(commentPages(1)({ page: 1 })))),
      'user_comment_replies/search_list': {
        error_code: 0,
        current_page: 1,
        total_page: 1,
        user_comment_replies: [{ user_comment_reply_id: 9, reply_content: '回' }],
      },
    })
    const page = open(CombinedPage)
    page.vm.onLoad({})
    page.vm.onShow()
    await flushPromises()
    await page.findAll('.k-tabs__tab')[2].trigger('click')
    await flushPromises()
    release()
    await flushPromises()
    expect(page.findAll('.k-comment__text').map((t) => t.text())).toEqual(['回'])
    expect(page.vm.loading).toBe(false)
  })

  it('says when there is nothing', async () => {
    serve({ 'user_comments/search_list': { error_code: 0, user_comments: [] } })
    const { page } = await show(CombinedPage)
    expect(page.text()).toContain('暂无内容')
    expect(page.text()).not.toContain('哎呀，已经到底了~')
  })
})
