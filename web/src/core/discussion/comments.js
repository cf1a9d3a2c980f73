// The discussion of a question as pure steps over its record: what a page of
// comments changes, when more may exist, likes, removals, new comments and
// replies, reply pages, the text menu. The page stores what these give.
import { normalizeCommentEntry, normalizeReplyEntry } from '../engine/discussion.js'
import { firstNonEmpty, readNumber, text } from '../engine/fields.js'

export const DISCUSSION_TEXTS = Object.freeze({
  loadFailed: '加载评论失败',
  noMore: '没有更多评论了',
  answerFirst: '请先作答后查看评论',
  copied: '复制成功',
  deleteTitle: '提示',
  deleteAsk: '你确定要删除此评论吗？',
  deleteConfirm: '确定删除',
  deleteCancel: '取消',
  deleteFailed: '删除失败',
  deleted: '删除成功',
  repliesFailed: '加载回复失败',
  noMoreReplies: '没有更多回复了',
})

export const SCROLL_CLEAR_MS = 260

const listOf = (value) => (Array.isArray(value) ? value : [])

export function commentsHasMore(q) {
  if (!q || text(q.id) === '') return false
  if (q._comments_nomore) return false
  const total = readNumber(q.comment_total_page)
  return !(total > 0 && readNumber(q.comment_current_page) >= total)
}

// The block shows comments (or their loading line) rather than "暂无评论".
export function discussionHasContent(q) {
  return listOf(q?.users_comments).length > 0 || readNumber(q?.comment_num) > 0 || readNumber(q?.comment_total_entries) > 0 || !q?.comment_has_get
}

// Making a question current fetches its first page once.
export const shouldFetchFirstPage = (q, analysisShown) => Boolean(q && analysisShown && listOf(q.users_comments).length === 0 && !q.comment_has_get)

// The page's own bottom test on the card element's measures.
export function cardReachedBottom({ scrollTop, scrollHeight, clientHeight }, windowHeight) {
  let visible = Number(clientHeight) > 0 ? Number(clientHeight) : Number(windowHeight) - 220
  if (!(visible > 0)) visible = 420
  else visible = Math.max(visible, 200)
  if (!(scrollHeight > visible + 200)) return false
  return scrollHeight - (scrollTop + visible) <= 120
}

// The fields of a question after a page of comments arrived (`body` of the
// answer of user_comments/more_list). `empty` says an appended page brought
// nothing (the page then toasts "没有更多评论了").
export function applyCommentsPage(q, body, page, append) {
  const received = listOf(firstNonEmpty(body, ['users_comments', 'user_comments'])).map(normalizeCommentEntry)
  const held = listOf(q.users_comments)
  const fields = { _comments_fetching: false }
  let empty = false
  if (append) {
    if (received.length === 0) {
      fields._comments_nomore = true
      empty = true
    } else fields.users_comments = held.concat(received)
  } else fields.users_comments = received
  const comments = fields.users_comments ?? held
  fields.comment_current_page = readNumber(body.current_page, page) || page
  fields.comment_total_page = body.total_page === undefined || body.total_page === '' ? readNumber(q.comment_total_page) : readNumber(body.total_page)
  fields.comment_total_entries =
    body.total_entries === undefined || body.total_entries === '' ? readNumber(q.comment_total_entries) : readNumber(body.total_entries)
  fields.comment_num = readNumber(q.comment_num) > 0 ? readNumber(q.comment_num) : fields.comment_total_entries || comments.length
  fields.comment_has_get = true
  return { fields, empty }
}

// Likes are shown at once and never taken back; `null` when already liked.
export function likedCopy(item) {
  if (!item || item.is_zan) return null
  return { ...item, is_zan: true, isZan: true, like_num: readNumber(item.like_num) + 1 }
}

const minusOne = (value) => Math.max(0, readNumber(value) - 1)

export function replaceComment(q, commentId, change) {
  return listOf(q.users_comments).map((c) => (text(c.comment_id) === text(commentId) ? change(c) : c))
}

export function withoutComment(q, commentId) {
  return {
    users_comments: listOf(q.users_comments).filter((c) => text(c.comment_id) !== text(commentId)),
    comment_num: minusOne(q.comment_num),
    comment_total_entries: minusOne(q.comment_total_entries),
  }
}

export function withoutReply(comment, replyId) {
  return {
    ...comment,
    list: listOf(comment.list).filter((r) => text(r.user_comment_reply_id) !== text(replyId)),
    reply_num: minusOne(comment.reply_num),
  }
}

// A new comment first; without one from the service, a local stand-in.
export function withNewComment(q, comment, describe, now = Date.now()) {
  const entry =
    comment && typeof comment === 'object'
      ? normalizeCommentEntry(comment)
      : normalizeCommentEntry({
          comment_id: `tmp_${now}`,
          user_nickname: '我',
          describe,
          image_url: '',
          list: [],
          like_num: 0,
          is_zan: 0,
          reply_num: 0,
          is_self: 1,
        })
  return { users_comments: [entry, ...listOf(q.users_comments)], comment_num: readNumber(q.comment_num) + 1 }
}

export function withNewReply(comment, reply) {
  return { ...comment, list: [...listOf(comment.list), normalizeReplyEntry(reply)], reply_num: readNumber(comment.reply_num) + 1 }
}

// A page of replies: only those with an id not held yet are added.
export function applyRepliesPage(comment, body, page) {
  const held = listOf(comment.list)
  const known = new Set(held.map((r) => text(r.user_comment_reply_id)))
  const fresh = []
  for (const reply of listOf(body.list).map(normalizeReplyEntry)) {
    if (!reply.user_comment_reply_id || known.has(reply.user_comment_reply_id)) continue
    known.add(reply.user_comment_reply_id)
    fresh.push(reply)
  }
  const list = held.concat(fresh)
  const replyNum = body.total_entries === undefined || body.total_entries === '' ? readNumber(comment.reply_num) || list.length : readNumber(body.total_entries)
  return { ...comment, list, user_comment_reply_current_page: readNumber(body.current_page, page) || page, reply_num: replyNum }
}

export const hiddenReplies = (comment) => Math.max(0, readNumber(comment?.reply_num) - listOf(comment?.list).length)

// The action menu on a text: reply, copy, then delete (own) or report.
export const textMenuItems = (item) => ['回复', '复制(仅文字)', Number(item?.is_self) === 1 ? '删除' : '举报']

// What the reply drawer is given for a tap on a comment or on one of its replies.
export function replyContext(comment, reply) {
  const blankZero = (value) => (text(value) === '0' ? '' : text(value))
  if (reply) {
    const held = listOf(comment.list).find((r) => text(r.user_comment_reply_id) === text(reply.user_comment_reply_id)) || reply
    return {
      commentId: text(comment.comment_id),
      replyId: blankZero(held.user_comment_reply_id),
      replyUserId: blankZero(held.user_id),
      name: text(held.user_nickname),
      content: text(held.content),
    }
  }
  return {
    commentId: text(comment.comment_id),
    replyId: '',
    replyUserId: '',
    name: text(comment.user_nickname),
    content: text(comment.describe || comment.content),
  }
}

// The item of a report: "users_comment_id:<id>" or "users_comment_reply_id:<id>".
export const reportData = (comment, reply) =>
  reply ? `users_comment_reply_id:${text(reply.user_comment_reply_id)}` : `users_comment_id:${text(comment.comment_id)}`
