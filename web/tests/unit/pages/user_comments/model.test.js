// The comment pages' rules: the overview rows with every fallback, the
// items read from loosely named records, the answer's list and the list
// parameters with and without a search.
import { describe, expect, it } from 'vitest'
import { answerList, combinedItem, commentItem, defaultRows, listParams, overviewRows, replyItem } from '../../../../src/pages/user_comments/model.js'

describe('overview rows', () => {
  it.each([
    ['a today count without a today record', { today_num: 3 }, '评论', 'today_list', { name: '今日评论', total_num: 3, url: '' }],
    ['todayNum, todayCount, today_count in order', { todayCount: 9, todayNum: 4 }, '评论', 'today_list', { name: '今日评论', total_num: 4, url: '' }],
    ['an empty today record falls back to the count', { today_list: {}, today_count: 2 }, '赞过', 'today_list', { name: '今日赞过', total_num: 2, url: '' }],
    ['todayList and its names', { todayList: { title: '今天', count: '5', path: 'app://a' } }, '评论', 'today_list', { name: '今天', total_num: 5, url: 'app://a' }],
    ['today record with label, doNum and pageUrl', { today: { label: 'L', doNum: 1, pageUrl: 'app://p' } }, '评论', 'today_list', { name: 'L', total_num: 1, url: 'app://p' }],
    ['yesterday from yesterdayCount', { yesterdayCount: 6 }, '回复', 'yesterday_list', { name: '昨日回复', total_num: 6, url: '' }],
    ['yesterday record', { yesterday_list: { name: '昨日', total_num: 1, url: 'app://y' } }, '回复', 'yesterday_list', { name: '昨日', total_num: 1, url: 'app://y' }],
    ['all as a bare number', { all: 12 }, '回复', 'all_list', { name: '全部回复', total_num: 12, url: '' }],
    ['all as a bare text', { total: '7' }, '评论', 'all_list', { name: '全部评论', total_num: 7, url: '' }],
    ['all from totalList', { totalList: { text: '所有', num: 8, page_url: 'app://all' } }, '评论', 'all_list', { name: '所有', total_num: 8, url: 'app://all' }],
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
    expect(commentItem({ commentId: 4, createdAt: 't', commentContent: '文', imageUrl: 'a.png', referData: { describe: '引', imageUrl: 'b.png' }, questionTitle: '题', url: 'app://q' }, image)).toEqual({
      id: 4, created_at_text: 't', describe: '文', image_url: 'relay:a.png', refer_content: '引', refer_image_url: 'relay:b.png', chapter_question_content: '题', url: 'app://q', message: '暂无关联题目',
    })
  })
  it('a comment keeps the first non-blank name and the service message', () => {
    const item = commentItem({ comment_id: ' ', id: 9, describe: '', content: 'C', message: '题目已下架' })
    expect([item.id, item.describe, item.image_url, item.url, item.message]).toEqual([9, 'C', '', '', '题目已下架'])
  })
  it('a reply', () => {
    expect(replyItem({ reply_id: 3, replyContent: '原文', replyUserNickname: '小王', content: '我的回复' })).toMatchObject({ id: 3, content: '我的回复', reply_content: '原文', reply_user_nickname: '小王', message: '暂无关联题目' })
  })
  it('a combined item reads the referred record and takes everything as text', () => {
    expect(combinedItem({ user_comment_reply_id: 5, updated_at: 1, reply_content: 'R', refer_data: { url: 'app://r', title: 'T' } })).toEqual({
      id: '5', created_at_text: '1', describe: 'R', url: 'app://r', question_title: 'T', user_nickname: '考友',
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
