// The comment pages' rules: the overview rows with every fallback, the
// items read from loosely named records, the answer's list and the list
// parameters with and without a search.
import { describe, expect, it } from 'vitest'
import {
  answerList,
  combinedItem,
  commentItem,
  defaultRows,
  listParams,
  listQuery,
  mergeCombined,
  overviewCards,
  overviewRows,
  pageFigures,
  replyItem,
  withoutItemAt,
} from '../../../src/core/commentLists.js'

describe('overview rows', () => {
  it.each([
    ['a today count without a today record', { today_num: 3 }, '评论', 'today_list', { name: '今日评论', total_num: 3, url: '' }],
    ['todayNum, todayCount, today_count in order', { todayCount: 9, todayNum: 4 }, '评论', 'today_list', { name: '今日评论', total_num: 4, url: '' }],
    ['an empty today record falls back to the count', { today_list: {}, today_count: 2 }, '赞过', 'today_list', { name: '今日赞过', total_num: 2, url: '' }],
    [
      'todayList and its names',
      { todayList: { title: '今天', count: '5', path: 'app://a' } },
      '评论',
      'today_list',
      { name: '今天', total_num: 5, url: 'app://a' },
    ],
    [
      'today record with label, doNum and pageUrl',
      { today: { label: 'L', doNum: 1, pageUrl: 'app://p' } },
      '评论',
      'today_list',
      { name: 'L', total_num: 1, url: 'app://p' },
    ],
    ['yesterday from yesterdayCount', { yesterdayCount: 6 }, '回复', 'yesterday_list', { name: '昨日回复', total_num: 6, url: '' }],
    [
      'yesterday record',
      { yesterday_list: { name: '昨日', total_num: 1, url: 'app://y' } },
      '回复',
      'yesterday_list',
      { name: '昨日', total_num: 1, url: 'app://y' },
    ],
    ['all as a bare number', { all: 12 }, '回复', 'all_list', { name: '全部回复', total_num: 12, url: '' }],
    ['all as a bare text', { total: '7' }, '评论', 'all_list', { name: '全部评论', total_num: 7, url: '' }],
    [
      'all from totalList',
      { totalList: { text: '所有', num: 8, page_url: 'app://all' } },
      '评论',
      'all_list',
      { name: '所有', total_num: 8, url: 'app://all' },
    ],
    ['all from allNum when no group', { allNum: 11 }, '赞过', 'all_list', { name: '全部赞过', total_num: 11, url: '' }],
    ['all from total_count', { total_count: 4 }, '赞过', 'all_list', { name: '全部赞过', total_num: 4, url: '' }],
    ['a count that is not a number is 0', { today_num: 'abc' }, '评论', 'today_list', { name: '今日评论', total_num: 0, url: '' }],
    ['nothing at all', {}, '评论', 'all_list', { name: '全部评论', total_num: 0, url: '' }],
  ])('%s', (_, answer, tab, field, expected) => {
    expect(overviewRows(answer, tab)[field]).toEqual(expected)
  })

  it('default rows are the tab names with counts 0', () => {
    expect(defaultRows('赞过')).toEqual({
      today_list: { name: '今日赞过', total_num: 0, url: '' },
      yesterday_list: { name: '昨日赞过', total_num: 0, url: '' },
      all_list: { name: '全部赞过', total_num: 0, url: '' },
    })
  })
})

describe('items', () => {
  const image = (url) => `relay:${url}`
  it('a comment with camel-case names and a quoted record', () => {
    expect(
      commentItem(
        {
          commentId: 4,
          createdAt: 't',
          commentContent: '文',
          imageUrl: 'a.png',
          referData: { describe: '引', imageUrl: 'b.png' },
          questionTitle: '题',
          url: 'app://q',
        },
        image,
      ),
    ).toEqual({
      id: 4,
      created_at_text: 't',
      describe: '文',
      image_url: 'relay:a.png',
      refer_content: '引',
      refer_image_url: 'relay:b.png',
      chapter_question_content: '题',
      url: 'app://q',
      message: '暂无关联题目',
    })
  })
  it('a comment keeps the first non-blank name and the service message', () => {
    const item = commentItem({ comment_id: ' ', id: 9, describe: '', content: 'C', message: '题目已下架' })
    expect([item.id, item.describe, item.image_url, item.url, item.message]).toEqual([9, 'C', '', '', '题目已下架'])
  })
  it('a reply', () => {
    expect(replyItem({ reply_id: 3, replyContent: '原文', replyUserNickname: '小王', content: '我的回复' })).toMatchObject({
      id: 3,
      content: '我的回复',
      reply_content: '原文',
      reply_user_nickname: '小王',
      message: '暂无关联题目',
    })
  })
  it('a combined item reads the referred record and takes everything as text', () => {
    expect(combinedItem({ user_comment_reply_id: 5, updated_at: 1, reply_content: 'R', refer_data: { url: 'app://r', title: 'T' } })).toEqual({
      id: '5',
      created_at_text: '1',
      describe: 'R',
      url: 'app://r',
      question_title: 'T',
      user_nickname: '考友',
    })
  })
  it.each([
    [{ comments: [1], list: [2] }, ['user_comments', 'comments', 'list'], [1]],
    [{ user_comments: 'x', list: [2] }, ['user_comments', 'comments', 'list'], [2]],
    [{}, ['list'], []],
  ])('the list of %j', (body, names, expected) => expect(answerList(body, names)).toEqual(expected))
})

describe('list parameters', () => {
  it.each([
    ['no search: the query and the page', { day: '1', type: '2' }, 2, '', { day: '1', type: '2', page: 2 }],
    ['a search: only the page and the text', { day: '1' }, 1, ' 口诀', { page: 1, note_content: ' 口诀' }],
  ])('%s', (_, params, page, search, expected) => expect(listParams(params, page, search)).toEqual(expected))
})

describe('paging and deleting', () => {
  it.each([
    ["the answer's figures", { current_page: 2, total_page: 2 }, 2, { currentPage: 2, totalPage: 2, hasMore: false }],
    ['figures as texts', { current_page: '1', total_page: '3' }, 1, { currentPage: 1, totalPage: 3, hasMore: true }],
    ['no current page: the page asked for', { total_page: 4 }, 3, { currentPage: 3, totalPage: 4, hasMore: true }],
    ['current page 0: the page asked for', { current_page: 0, total_page: 2 }, 1, { currentPage: 1, totalPage: 2, hasMore: true }],
    ['no page count: the current page', { current_page: 2 }, 2, { currentPage: 2, totalPage: 2, hasMore: false }],
    ['nothing at all: one page', {}, undefined, { currentPage: 1, totalPage: 1, hasMore: false }],
    ['a negative or broken figure counts as missing', { current_page: -1, total_page: 'x' }, 2, { currentPage: 2, totalPage: 2, hasMore: false }],
  ])('%s', (_, body, requested, expected) => expect(pageFigures(body, requested)).toEqual(expected))

  const held = [{ id: 'a' }, { id: 'b' }, { id: 'c' }]
  it.each([
    ['the second of three leaves the first and the third in order', 1, 'b', ['a', 'c']],
    ['an item that moved is found by its id', 0, 'c', ['a', 'b']],
    ['an item no longer held changes nothing', 1, 'z', ['a', 'b', 'c']],
  ])('deleting: %s', (_, index, id, expected) => {
    expect(withoutItemAt(held, index, id).map((item) => item.id)).toEqual(expected)
    expect(held.map((item) => item.id)).toEqual(['a', 'b', 'c'])
  })

  it.each([
    ['page 1 replaces', [{ id: 'x' }], { current_page: 1, total_page: 2 }, 1, ['x'], true],
    ['a later page appends', [{ id: 'y' }], { current_page: 2, total_page: 2 }, 2, ['h', 'y'], false],
    ['without figures the page asked for decides', [{ id: 'y' }], {}, 2, ['h', 'y'], false],
  ])('combined list: %s', (_, items, body, requested, ids, hasNextPage) => {
    const next = mergeCombined([{ id: 'h' }], items, body, requested)
    expect([next.list.map((item) => item.id), next.hasNextPage]).toEqual([ids, hasNextPage])
  })

  it('a list page keeps its query without the title', () => {
    expect(listQuery({ title: '今日评论', day: '1' })).toEqual({ day: '1' })
    expect(listQuery(undefined)).toEqual({})
  })

  it('the overview draws today and yesterday in one card and all in another', () => {
    expect(overviewCards(overviewRows({ today_num: 3, all: 12 }, '回复'))).toEqual({
      days: [
        { label: '今日回复 (3)', url: '', corners: 'top' },
        { label: '昨日回复 (0)', url: '', corners: 'bottom' },
      ],
      head: '',
      courses: [{ label: '全部回复 (12)', url: '', corners: 'all' }],
    })
  })
})
