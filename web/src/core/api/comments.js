// The learner's own comments outside the practice: the overview counts, the
// comment, reply and liked lists, and deleting a comment or a reply. (The
// discussion under a question has its own calls.)
import { callApi } from './call.js'

// ---- the overview's counts, one call per tab ----

export const commentsMenu = (params) => callApi('user_comments/menu', { ...params })
export const likedMenu = (params) => callApi('user_comment_favorites/menu', { ...params })
export const repliesMenu = (params) => callApi('user_comment_replies/menu', { ...params })

// ---- the lists (one page each) ----

export const searchComments = (params) => callApi('user_comments/search_list', params)
export const searchReplies = (params) => callApi('user_comment_replies/search_list', params)
export const likedComments = (params) => callApi('user_comment_favorites/list', params)
// the liked comments as the combined list pages them
export const likeList = (params) => callApi('user_comments/like_list', params)

// ---- deleting ----

export const deleteComment = (id) => callApi('user_comments/delete_comment', { comment_id: id })
export const deleteReply = (id) => callApi('user_comment_replies/delete', { user_comment_reply_id: id })
