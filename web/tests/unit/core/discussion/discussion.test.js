import { describe, expect, it } from 'vitest'
import {
  applyCommentsPage,
  applyRepliesPage,
  cardReachedBottom,
  commentsHasMore,
  discussionHasContent,
  hiddenReplies,
  likedCopy,
  replyContext,
  reportData,
  shouldFetchFirstPage,
  textMenuItems,
  withNewComment,
  withoutComment,
  withoutReply,
} from '../../../../src/core/discussion/comments.js'
import { clipText, stripHtmlText, textLength } from '../../../../src/core/discussion/text.js'
import {
  createNoteParams,
  editedPicture,
  explainQuote,
  mnemonicId,
  mnemonicQuote,
  notesHasMore,
  notesScrollWantsMore,
  tapFollowsPicture,
} from '../../../../src/core/discussion/notes.js'
import { correctionMessages, correctionParams, correctionRefusal, ratingParams, ratingRefusal } from '../../../../src/core/discussion/feedback.js'
import { normalizeQuestionDiscussion } from '../../../../src/core/engine/discussion.js'

const fresh = (fields = {}) => ({ id: 7, ...normalizeQuestionDiscussion({}), ...fields })

describe('comment pages', () => {
  it('a question answered just now: loading lines, page 1 appended, empty page ends the paging', () => {
    const q = fresh()
    expect(discussionHasContent(q)).toBe(true)
    expect(commentsHasMore(q)).toBe(true)
    const { fields, empty } = applyCommentsPage(q, { users_comments: [], current_page: 1 }, 1, true)
    expect(empty).toBe(true)
    const after = { ...q, ...fields }
    expect(after._comments_nomore).toBe(true)
    expect(commentsHasMore(after)).toBe(false)
    expect(discussionHasContent(after)).toBe(false)
  })

  it.each([
    ['replaces when not appending', false, [{ comment_id: 'old' }], ['n1', 'n2']],
    ['adds after the held ones when appending', true, [{ comment_id: 'old' }], ['old', 'n1', 'n2']],
  ])('%s', (_, append, held, ids) => {
    const q = fresh({ users_comments: held })
    const { fields } = applyCommentsPage(
      q,
      { users_comments: [{ commentId: 'n1', like_num: '2' }, { comment_id: 'n2' }], current_page: 2, total_page: 3, total_entries: 12 },
      2,
      append,
    )
    expect(fields.users_comments.map((c) => c.comment_id)).toEqual(ids)
    expect(fields).toMatchObject({ comment_current_page: 2, comment_total_page: 3, comment_total_entries: 12, comment_num: 12, comment_has_get: true })
    expect(commentsHasMore({ ...q, ...fields })).toBe(true)
    expect(commentsHasMore({ ...q, ...fields, comment_current_page: 3 })).toBe(false)
  })

  it('keeps a positive comment_num and the page asked when the answer has none', () => {
    const { fields } = applyCommentsPage(fresh({ comment_num: 5, comment_total_page: 4 }), { users_comments: [{ comment_id: 'a' }] }, 3, true)
    expect(fields).toMatchObject({ comment_num: 5, comment_current_page: 3, comment_total_page: 4 })
  })

  it.each([
    [{ users_comments: [], comment_has_get: false }, true, true],
    [{ users_comments: [], comment_has_get: false }, false, false],
    [{ users_comments: [{}], comment_has_get: false }, true, false],
    [{ users_comments: [], comment_has_get: true }, true, false],
  ])('first page on becoming current: %j shown=%s → %s', (fields, shown, want) => {
    expect(shouldFetchFirstPage(fresh(fields), shown)).toBe(want)
  })

  it.each([
    ['inside the last 120 px', { scrollTop: 890, scrollHeight: 1500, clientHeight: 500 }, 900, true],
    ['far from the end', { scrollTop: 100, scrollHeight: 1500, clientHeight: 500 }, 900, false],
    ['content not taller than height + 200', { scrollTop: 200, scrollHeight: 650, clientHeight: 500 }, 900, false],
    ['unmeasured: window less 220', { scrollTop: 800, scrollHeight: 1500, clientHeight: 0 }, 900, true],
    ['unmeasured small window: at least 200', { scrollTop: 1200, scrollHeight: 1500, clientHeight: 0 }, 300, true],
    ['nothing measurable: 420', { scrollTop: 1000, scrollHeight: 1500, clientHeight: 0 }, NaN, true],
  ])('bottom test: %s', (_, el, windowHeight, want) => {
    expect(cardReachedBottom(el, windowHeight)).toBe(want)
  })
})

describe('likes, removals, replies', () => {
  it('likes once', () => {
    const liked = likedCopy({ like_num: 3, is_zan: false })
    expect(liked).toMatchObject({ like_num: 4, is_zan: true })
    expect(likedCopy(liked)).toBeNull()
  })

  it('deleting the only comment of a question with comment_num 1 leaves 0, never below', () => {
    const q = fresh({ users_comments: [{ comment_id: '9' }], comment_num: 1, comment_total_entries: 0 })
    expect(withoutComment(q, '9')).toEqual({ users_comments: [], comment_num: 0, comment_total_entries: 0 })
    expect(withoutReply({ list: [{ user_comment_reply_id: '1' }], reply_num: 0 }, '1')).toMatchObject({ list: [], reply_num: 0 })
  })

  it('a new comment goes first; without one a local stand-in by "我"', () => {
    const q = fresh({ users_comments: [{ comment_id: 'a' }], comment_num: 1 })
    expect(withNewComment(q, { comment_id: 'b' }, 'x').users_comments.map((c) => c.comment_id)).toEqual(['b', 'a'])
    const local = withNewComment(q, null, '文字', 1234)
    expect(local.users_comments[0]).toMatchObject({ comment_id: 'tmp_1234', user_nickname: '我', describe: '文字', image_url: '', like_num: 0 })
    expect(local.comment_num).toBe(2)
  })

  it('a reply page that repeats held replies adds none twice and drops replies without id', () => {
    const comment = { comment_id: 'c', list: [{ user_comment_reply_id: '1' }], reply_num: 4 }
    const next = applyRepliesPage(
      comment,
      { list: [{ reply_id: 1 }, { userCommentReplyId: '2' }, { content: 'no id' }, { user_comment_reply_id: '2' }], current_page: 1, total_entries: 5 },
      1,
    )
    expect(next.list.map((r) => r.user_comment_reply_id)).toEqual(['1', '2'])
    expect(next).toMatchObject({ user_comment_reply_current_page: 1, reply_num: 5 })
    expect(hiddenReplies(next)).toBe(3)
  })

  it.each([
    ['from the comment', null, { replyId: '', replyUserId: '', name: '甲', content: '评论' }],
    [
      'from a reply',
      { user_comment_reply_id: '5', user_id: '9', user_nickname: '乙', content: '回复' },
      { replyId: '5', replyUserId: '9', name: '乙', content: '回复' },
    ],
    ['from a reply whose id is "0"', { user_comment_reply_id: '0', user_id: '0', user_nickname: '丙', content: 'x' }, { replyId: '', replyUserId: '' }],
  ])('reply context %s', (_, reply, want) => {
    expect(replyContext({ comment_id: 'c', user_nickname: '甲', describe: '评论', list: [] }, reply)).toMatchObject({ commentId: 'c', ...want })
  })

  it("menu: delete for one's own, report for another's; report data names the item", () => {
    expect(textMenuItems({ is_self: 1 })).toEqual(['回复', '复制(仅文字)', '删除'])
    expect(textMenuItems({ is_self: 0 })).toEqual(['回复', '复制(仅文字)', '举报'])
    expect(reportData({ comment_id: '3' })).toBe('users_comment_id:3')
    expect(reportData({ comment_id: '3' }, { user_comment_reply_id: '8' })).toBe('users_comment_reply_id:8')
  })
})

describe('texts', () => {
  it.each([
    ['<p>a<b>b</b></p>', 'a b'],
    ['x&nbsp;&LT;y&Gt;&amp;z', 'x <y>&z'],
    ['  \n<br/>  ', ''],
    ['<img src=x onerror=alert(1)>hi', 'hi'],
  ])('stripHtmlText(%j) = %j', (html, want) => expect(stripHtmlText(html)).toBe(want))

  it('cuts at 500 characters, counting characters not code units', () => {
    const long = '😀'.repeat(501)
    expect(textLength(clipText(long))).toBe(500)
    expect(clipText('abc')).toBe('abc')
  })
})

describe('notes', () => {
  it.each([
    ['plain', { noteType: 1, quoteAttached: false }, {}],
    ['quote of the analysis', { noteType: 2, quoteAttached: true }, { refer_type: 1 }],
    ['quote detached', { noteType: 2, quoteAttached: false }, {}],
    ['mnemonic with id', { noteType: 4, quoteAttached: true, mnemonicId: '12' }, { refer_type: 3, recite_book_point_id: '12' }],
    ['mnemonic without id', { noteType: 4, quoteAttached: true, mnemonicId: '' }, { refer_type: 3 }],
  ])('create params: %s', (_, form, want) => {
    const params = createNoteParams({ questionId: 1, paramData: 'p', describe: 'd', publish: false, ...form })
    expect(params).toEqual({ chapter_question_id: 1, param_data: 'p', describe: 'd', synchronous_comment: 0, ...want })
  })

  it('edited picture: new file uploads, address kept, none deletes', () => {
    const file = new Blob(['x'])
    expect(editedPicture(file)).toEqual({ upload: file })
    expect(editedPicture('http://a/b.png')).toEqual({ keep: 'http://a/b.png' })
    expect(editedPicture(null)).toEqual({})
  })

  it('paging and the scroll rule', () => {
    expect(notesHasMore(1, 2)).toBe(true)
    expect(notesHasMore(2, 2)).toBe(false)
    expect(notesHasMore(1, 0)).toBe(false)
    expect(notesScrollWantsMore({ scrollTop: 0, scrollHeight: 500, clientHeight: 450 }, 0, 1000)).toBe(true)
    expect(notesScrollWantsMore({ scrollTop: 10, scrollHeight: 3000, clientHeight: 400 }, 0, 1000)).toBe(false)
    expect(notesScrollWantsMore({ scrollTop: 10, scrollHeight: 1400, clientHeight: 400 }, 0, 1000)).toBe(true)
    expect(notesScrollWantsMore({ scrollTop: 10, scrollHeight: 1400, clientHeight: 400 }, 800, 1000)).toBe(false)
  })

  it('quotes and the picture-tap guard', () => {
    expect(explainQuote({ pure_explain: ' <p>解析&amp;说明</p> ' })).toEqual({ rich: '<p>解析&amp;说明</p>', plain: '解析&说明' })
    expect(mnemonicQuote({}, '口诀', ' <p>内容</p> ').plain).toBe('口诀 内容')
    expect(mnemonicQuote({}, '', '<p>内容</p>').plain).toBe('内容')
    expect(mnemonicId({ recite_book_point: { id: 4 } })).toBe('4')
    expect(mnemonicId({ recite_book_point_id: ' 6 ' })).toBe('6')
    expect(mnemonicId({})).toBe('')
    expect(tapFollowsPicture(1000, 1349)).toBe(true)
    expect(tapFollowsPicture(1000, 1350)).toBe(false)
    expect(tapFollowsPicture(0, 100)).toBe(false)
  })
})

describe('feedback', () => {
  const base = { kinds: [], kind: null, remark: '错了', errorType: 1, questionId: '5', pointId: '', mnemonicId: '' }
  it.each([
    ['kinds offered, none chosen', { kinds: [{ type: 1 }] }, '请选择问题类型'],
    ['empty description', { remark: '  ' }, '请输入问题内容'],
    ['no question', { questionId: '' }, '参数缺失'],
    ['key point without id', { errorType: 3 }, '参数缺失'],
    ['mnemonic without id', { errorType: 4 }, '参数缺失'],
    ['fine', {}, ''],
  ])('correction refusal: %s', (_, change, want) => expect(correctionRefusal({ ...base, ...change })).toBe(want))

  it.each([
    [1, {}, 0, {}],
    [2, {}, 0, {}],
    [3, { pointId: '31' }, 30, { chapter_point_id: '31' }],
    [4, { mnemonicId: '41' }, 40, { recite_book_point_id: '41' }],
  ])('subject %s without kinds sends the default kind', (errorType, extra, type, more) => {
    expect(correctionParams({ ...base, ...extra, errorType })).toEqual({ remark: '错了', chapter_question_id: '5', type, ...more })
  })

  it('a chosen kind is sent; messages come from message, else result', () => {
    expect(correctionParams({ ...base, kinds: [{ type: 7 }], kind: { type: 7 } }).type).toBe(7)
    expect(correctionMessages({ message: ['a', 'b'] })).toEqual(['a', 'b'])
    expect(correctionMessages({ message: 'x', result: ['c'] })).toEqual(['c'])
    expect(correctionMessages({})).toEqual([])
  })

  it.each([
    [{ stars: 0, remark: 'x' }, '请选择评分'],
    [{ stars: 4, remark: ' ' }, '请输入内容'],
    [{ stars: 5, remark: '' }, ''],
    [{ stars: 5, remark: '', questionId: '' }, '参数缺失'],
    [{ stars: 5, remark: '', errorType: 4 }, '缺少记忆口诀信息'],
  ])('rating refusal %j', (form, want) => {
    expect(ratingRefusal({ errorType: 2, questionId: '5', mnemonicId: '', ...form })).toBe(want)
  })

  it('a five-star rating with no description sends an empty remark as raring', () => {
    expect(ratingParams({ stars: 5, remark: '', errorType: 4, questionId: '5', mnemonicId: '9' })).toEqual({
      remark: '',
      chapter_question_id: '5',
      raring: 5,
      recite_book_point_id: '9',
    })
  })
})
