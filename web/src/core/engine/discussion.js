// The discussion records as the client holds them: every comment and reply
// keeps the fields it came with and gets its identity, counters and flags in
// one spelling and type.
import { firstNonEmpty, isRecord, readFlag, readNumber, text } from '../values.js'

// A quoted passage: a text becomes a record with that content; the content
// is the first non-empty of content, describe, text, trimmed; a record
// without content is no passage at all.
export function normalizeReferData(value) {
  if (typeof value === 'string') {
    const content = value.trim()
    return content ? { content, _is_expand: false, isExpand: false } : null
  }
  if (!isRecord(value)) return null
  const content = ['content', 'describe', 'text'].map((name) => text(value[name]).trim()).find(Boolean)
  if (!content) return null
  const expanded = readFlag(firstNonEmpty(value, ['_is_expand', 'isExpand']))
  return { ...value, content, _is_expand: expanded, isExpand: expanded }
}

export function normalizeReplyEntry(reply) {
  const record = isRecord(reply) ? reply : {}
  return {
    ...record,
    user_comment_reply_id: text(firstNonEmpty(record, ['user_comment_reply_id', 'userCommentReplyId', 'reply_id'])),
    user_id: text(firstNonEmpty(record, ['user_id', 'userId'])),
    like_num: readNumber(firstNonEmpty(record, ['like_num', 'likeNum'])),
    is_zan: readFlag(firstNonEmpty(record, ['is_zan', 'isZan'])),
    reply_user_nickname: text(firstNonEmpty(record, ['reply_user_nickname', 'replyUserNickname'])),
  }
}

export function normalizeCommentEntry(comment) {
  const record = isRecord(comment) ? comment : {}
  const replies = [record.list, record.reply_list].find(Array.isArray) || []
  return {
    ...record,
    comment_id: text(firstNonEmpty(record, ['comment_id', 'commentId'])),
    describe: text(firstNonEmpty(record, ['describe', 'content'])),
    user_nickname: text(firstNonEmpty(record, ['user_nickname', 'userNickname'])),
    user_avatar: text(firstNonEmpty(record, ['user_avatar_60x60_not_webp_url', 'user_avatar'])),
    is_vip: readFlag(firstNonEmpty(record, ['is_vip', 'isVip'])),
    image_url: text(firstNonEmpty(record, ['image_url', 'imageUrl'])),
    city_name: text(firstNonEmpty(record, ['city_name', 'cityName'])),
    like_num: readNumber(firstNonEmpty(record, ['like_num', 'likeNum'])),
    is_zan: readFlag(firstNonEmpty(record, ['is_zan', 'isZan'])),
    reply_num: readNumber(firstNonEmpty(record, ['reply_num', 'replyNum'])),
    user_comment_reply_current_page: readNumber(firstNonEmpty(record, ['user_comment_reply_current_page', 'userCommentReplyCurrentPage'])),
    refer_data: normalizeReferData(firstNonEmpty(record, ['refer_data', 'referData'])),
    list: replies.map(normalizeReplyEntry),
    is_self: readNumber(firstNonEmpty(record, ['is_self', 'isSelf'])),
  }
}

const firstNumber = (record, names, fallback) => {
  const value = firstNonEmpty(record, names)
  return value === undefined ? fallback : readNumber(value, fallback)
}

// The discussion fields of a question record on arrival.
export function normalizeQuestionDiscussion(question) {
  const list = [question.users_comments, question.user_comments, question.usersComments].find(Array.isArray) || []
  const users_comments = list.map(normalizeCommentEntry)
  const comment_num = firstNumber(question, ['comment_num', 'commentNum'], users_comments.length)
  return {
    users_comments,
    comment_num,
    comment_current_page: firstNumber(question, ['comment_current_page', 'commentCurrentPage', 'current_page'], 0),
    comment_total_page: firstNumber(question, ['comment_total_page', 'commentTotalPage', 'total_page'], 0),
    comment_total_entries: firstNumber(question, ['comment_total_entries', 'commentTotalEntries', 'total_entries'], comment_num),
    comment_has_get: readFlag(firstNonEmpty(question, ['comment_has_get', 'commentHasGet'])),
    _comments_nomore: false,
    _comments_fetching: false,
  }
}
