// The learner's comments outside the practice: the overview's rows read
// from a menu answer, the items of the lists read from loosely named
// service records, and the parameters of a list request.
import { isRecord, nonEmpty, text } from './values.js'
import * as comments from './api/comments.js'
import { deleteComment, deleteReply } from './api/discussion.js'

export const OVERVIEW_TABS = [
  { name: '评论', load: comments.commentsMenu },
  { name: '赞过', load: comments.likedMenu },
  { name: '回复', load: comments.repliesMenu },
]

const firstPresent = (record, names) => {
  for (const name of names) if (isRecord(record) && nonEmpty(record[name])) return record[name]
  return undefined
}
const filled = (value) => isRecord(value) && Object.keys(value).length > 0
const count = (value) => {
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

// One row from a group value: a bare value is a count; a record names its
// parts under several names.
function overviewRow(value, defaultName) {
  if (!isRecord(value)) return { name: defaultName, total_num: count(value), url: '' }
  return {
    name: text(firstPresent(value, ['name', 'title', 'text', 'label']) ?? defaultName),
    total_num: count(firstPresent(value, ['total_num', 'totalNum', 'num', 'count', 'total', 'do_num', 'doNum'])),
    url: text(firstPresent(value, ['url', 'path', 'page_url', 'pageUrl']) ?? ''),
  }
}

// The three rows (today, yesterday, all) of a menu answer `d` on the tab
// named `tabName`.
export function overviewRows(d, tabName) {
  const body = isRecord(d) ? d : {}
  const day = (groups, counts) => {
    const group = firstPresent(body, groups)
    return filled(group) ? group : { total_num: firstPresent(body, counts) }
  }
  const allGroup = firstPresent(body, ['all_list', 'allList', 'total_list', 'totalList', 'all', 'total'])
  const allKept = filled(allGroup) || typeof allGroup === 'number' || typeof allGroup === 'string'
  const all = allKept ? allGroup : { total_num: firstPresent(body, ['total_num', 'totalNum', 'all_num', 'allNum', 'total_count', 'totalCount']) }
  return {
    today_list: overviewRow(day(['today_list', 'todayList', 'today'], ['today_num', 'todayNum', 'today_count', 'todayCount']), `今日${tabName}`),
    yesterday_list: overviewRow(
      day(['yesterday_list', 'yesterdayList', 'yesterday'], ['yesterday_num', 'yesterdayNum', 'yesterday_count', 'yesterdayCount']),
      `昨日${tabName}`,
    ),
    all_list: overviewRow(all, `全部${tabName}`),
  }
}

// The rows before an answer arrives: the tab's names, counts 0.
export const defaultRows = (tabName) => overviewRows({}, tabName)

// The first non-blank of `names` in `record`, as delivered; `fallback` when none.
const pick = (record, names, fallback = '') => {
  for (const name of names) {
    const value = isRecord(record) ? record[name] : undefined
    if (value !== undefined && value !== null && text(value).trim() !== '') return value
  }
  return fallback
}
const referOf = (r) => (isRecord(r?.refer_data) ? r.refer_data : isRecord(r?.referData) ? r.referData : {})

// A comment of the comment and liked lists; `image` is imageAddress.
export function commentItem(r, image = (url) => url) {
  const refer = referOf(r)
  const picture = (record) => {
    const url = pick(record, ['image_url', 'imageUrl'])
    return url === '' ? '' : image(url)
  }
  return {
    id: pick(r, ['comment_id', 'commentId', 'id']),
    created_at_text: pick(r, ['created_at_text', 'createdAtText', 'created_at', 'createdAt']),
    describe: pick(r, ['describe', 'content', 'comment_content', 'commentContent']),
    image_url: picture(r),
    refer_content: pick(refer, ['content', 'describe']),
    refer_image_url: picture(refer),
    chapter_question_content: pick(r, ['chapter_question_content', 'chapterQuestionContent', 'question_title', 'questionTitle']),
    url: pick(r, ['url']),
    message: pick(r, ['message'], '暂无关联题目'),
  }
}

// A reply of the reply list.
export function replyItem(r, image = (url) => url) {
  const url = pick(r, ['image_url', 'imageUrl'])
  return {
    id: pick(r, ['user_comment_reply_id', 'userCommentReplyId', 'reply_id', 'id']),
    created_at_text: pick(r, ['created_at_text', 'createdAtText', 'created_at', 'createdAt']),
    content: pick(r, ['content', 'reply_content', 'replyContent']),
    image_url: url === '' ? '' : image(url),
    reply_user_nickname: pick(r, ['reply_user_nickname', 'replyUserNickname']),
    reply_content: pick(r, ['reply_content', 'replyContent']),
    chapter_question_content: pick(r, ['chapter_question_content', 'chapterQuestionContent', 'question_title', 'questionTitle']),
    url: pick(r, ['url']),
    message: pick(r, ['message'], '暂无关联题目'),
  }
}

// An item of the combined list, every value as text.
export function combinedItem(r) {
  const refer = referOf(r)
  const t = (value) => text(value)
  return {
    id: t(pick(r, ['comment_id', 'commentId', 'user_comment_reply_id', 'userCommentReplyId', 'id'])),
    created_at_text: t(pick(r, ['created_at_text', 'createdAtText', 'created_at', 'createdAt', 'updated_at'])),
    describe: t(pick(r, ['describe', 'content', 'comment_content', 'reply_content'])),
    url: t(pick(r, ['url', 'question_url'], pick(refer, ['url']))),
    question_title: t(pick(r, ['question_title', 'questionTitle', 'title'], pick(refer, ['title', 'question_title']))),
    user_nickname: t(pick(r, ['user_nickname', 'userNickname', 'nickname'], '考友')),
  }
}

// The list of an answer: its first member that is a list among `names`.
export function answerList(body, names) {
  for (const name of names) if (Array.isArray(body?.[name])) return body[name]
  return []
}

// The parameters of a comment or reply list request: a search sends only
// the page and the text; otherwise the page's parameters and the page.
export function listParams(params, page, searchText) {
  if (text(searchText) !== '') return { page, note_content: searchText }
  return { ...params, page }
}

// The three lists of the learner's own part: where each pages, how its
// answer names the list, how an item is read, and what it says.
export const LIST_KINDS = {
  comment: {
    load: comments.searchComments,
    listNames: ['user_comments', 'comments', 'list'],
    item: commentItem,
    placeholder: '请输入关键词查找评论内容',
    remove: { call: deleteComment, question: '你确定要删除此评论吗？' },
    emptyText: '暂无评论',
    endText: '没有更多评论了',
  },
  reply: {
    load: comments.searchReplies,
    listNames: ['list', 'user_comment_replies', 'replies'],
    item: replyItem,
    placeholder: '请输入关键词查找回复内容',
    remove: { call: deleteReply, question: '你确定要删除此回复吗？' },
    emptyText: '暂无回复',
    endText: '没有更多回复了',
  },
  liked: {
    load: comments.likedComments,
    listNames: ['user_comments', 'comments', 'list'],
    item: commentItem,
    placeholder: '',
    remove: null,
    emptyText: '暂无赞过内容',
    endText: '没有更多赞了',
  },
}

// The combined list's tabs in order, each with its list call and the names
// under which its answer carries the list.
export const COMBINED_TABS = [
  { name: '评论', load: comments.searchComments, listNames: ['user_comments', 'comments', 'list'] },
  { name: '赞过', load: comments.likeList, listNames: ['user_comments', 'comments', 'list'] },
  { name: '回复', load: comments.searchReplies, listNames: ['user_comment_replies', 'replies', 'list'] },
]

// A page figure of an answer as a whole page number; 0 when missing, not a
// number or not above 0 (a page below 1 would ask for page 0 next).
const pageNumber = (value) => {
  if (value === undefined || value === null || text(value).trim() === '') return 0
  const n = Number(value)
  return Number.isFinite(n) && n >= 1 ? Math.floor(n) : 0
}

// The current page (else `requested`, else 1) and the page count (else the
// current page) of a list answer, and whether pages remain.
export function pageFigures(body, requested = 1) {
  const currentPage = pageNumber(body?.current_page) || pageNumber(requested) || 1
  const totalPage = pageNumber(body?.total_page) || currentPage
  return { currentPage, totalPage, hasMore: currentPage < totalPage }
}

// The query a list page keeps: everything but the title, which names the page.
export function listQuery(query) {
  const { title, ...rest } = isRecord(query) ? query : {}
  return rest
}

// The held list after a deletion: the item at `index` when it is still the
// one with `id` there, else the first with that id (the list may have been
// reloaded while the dialog was open); unchanged when none is.
export function withoutItemAt(list, index, id) {
  const at = list[index]?.id === id ? index : list.findIndex((item) => item.id === id)
  return at < 0 ? list : list.slice(0, at).concat(list.slice(at + 1))
}

// The combined list after a page arrives for `requested`: the items start
// the list on page 1 (or below) and are appended after it.
export function mergeCombined(held, items, body, requested) {
  const { currentPage, hasMore } = pageFigures(body, requested)
  return { list: currentPage <= 1 ? items : held.concat(items), pageIndex: currentPage, hasNextPage: hasMore }
}

// The overview's rows as the collection overview draws them: today and
// yesterday in one card, all in the other; each "name (count)".
export function overviewCards(rows) {
  const row = (record, corners) => ({ label: `${record.name} (${record.total_num})`, url: record.url, corners })
  return { days: [row(rows.today_list, 'top'), row(rows.yesterday_list, 'bottom')], head: '', courses: [row(rows.all_list, 'all')] }
}
