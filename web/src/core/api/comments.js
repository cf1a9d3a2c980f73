// The learner's own comments outside the practice: the overview counts and
// the comment, reply and liked lists. (Deleting a comment or a reply is one
// call wherever it is shown: discussion.js.)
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
