// The discussion, notes and feedback of a question page: the question
// session's discussion part (components/question/session/panels.js, which
// names what it needs), with the panels of QUESTION_PANELS (index.js) placed
// once in the template and DiscussionBlock in the card's `discussion` slot.
// The sequence part calls fetchFirstCommentsPage() whenever a question
// becomes current.
import { commentsPage, deleteComment, deleteReply, likeComment, likeReply, repliesPage, reportUseful } from '../../core/api/discussion.js'
import { navigateByUrl } from '../../core/navigation.js'
import { showToast } from '../../core/ui.js'
import { platform } from '../../framework/platform/index.js'
import { appendQuestionContextParams, firstNonEmpty, mnemonicContent, mnemonicTitle, shouldShowAnalysis, text } from '../../core/engine/index.js'
import {
  DISCUSSION_TEXTS,
  SCROLL_CLEAR_MS,
  applyCommentsPage,
  applyRepliesPage,
  cardReachedBottom,
  commentsHasMore,
  likedCopy,
  replaceComment,
  replyContext,
  reportData,
  shouldFetchFirstPage,
  textMenuItems,
  withNewComment,
  withNewReply,
  withoutComment,
  withoutReply,
} from '../../core/discussion/comments.js'
import { NOTE_EXPLAIN, NOTE_MNEMONIC, NOTE_PLAIN, NOTE_TEXTS, explainQuote, mnemonicId, mnemonicQuote, tapFollowsPicture } from '../../core/discussion/notes.js'
import { correctionMark, ratingMark } from '../../core/discussion/feedback.js'
import { stripHtmlText } from '../../core/discussion/text.js'

export const questionPanelsData = () => ({
  question_scroll_into_view: '',
  comment_create_show: false,
  comment_create_context: {},
  comment_reply_show: false,
  comment_reply_context: {},
  report_show: false,
  report_context: {},
  note_list_show: false,
  note_list_question_id: '',
  note_list_context: {},
  note_drawer_show: false,
  note_drawer_context: {},
  correction_show: false,
  correction_context: {},
  rating_show: false,
  rating_context: {},
  keypoint_show: false,
  keypoint_question_id: '',
  keypoint_test_id: 0,
  keypoint_context: {},
})

const questionOf = (vm, event) => event?.detail?.question || vm.questions_current
const contextOf = (q) => appendQuestionContextParams({}, q)
const paramDataOf = (vm, q) => firstNonEmpty(q, ['param_data', 'paramData']) ?? vm.questions_data?.param_data ?? ''
// The freshest record of a question in the loaded window (events may carry
// a record that was replaced since).
function recordOf(vm, id) {
  const list = vm.questions_data?.chapter_questions
  return (Array.isArray(list) && list.find((q) => q && text(q.id) === text(id))) || (text(vm.questions_current?.id) === text(id) ? vm.questions_current : null)
}
const isShown = (vm, q) => shouldShowAnalysis(q, vm.is_reading_mode)
const copyText = async (value) => {
  await platform.setClipboardData(stripHtmlText(value))
  showToast(DISCUSSION_TEXTS.copied)
}

export const questionPanelsMethods = {
  // ---- discussion ---------------------------------------------------------
  async fetchQuestionCommentsPage(question, page, append) {
    const id = text(question?.id)
    if (!id) return
    const held = recordOf(this, id) || question
    if (held._comments_fetching) return
    this.patchQuestionById(id, { _comments_fetching: true })
    const answer = await commentsPage({ ...contextOf(held), chapter_question_id: id, page })
    const now = recordOf(this, id) || held
    if (!answer.ok) {
      this.patchQuestionById(id, { _comments_fetching: false })
      showToast(answer.reason || DISCUSSION_TEXTS.loadFailed)
      return
    }
    const { fields, empty } = applyCommentsPage(now, answer.body, page, append)
    if (empty) showToast(DISCUSSION_TEXTS.noMore)
    await this.patchQuestionById(id, fields)
  },

  fetchFirstCommentsPage() {
    const q = this.questions_current
    if (shouldFetchFirstPage(q, q && isShown(this, q))) this.fetchQuestionCommentsPage(q, 1, false)
  },

  // The card scrolled into its end: the next page, when the block is drawn.
  onCardReachBottom(event) {
    const q = recordOf(this, questionOf(this, event)?.id)
    if (!q || !isShown(this, q) || !commentsHasMore(q)) return
    this.fetchQuestionCommentsPage(q, (Number(q.comment_current_page) || 0) + 1, true)
  },
  // Both bottom tests, on every card scroll (caught on the way down): the
  // card scrolled into its last 100 px, or the page's own measure. A card
  // that does not overflow has no bottom to reach (the browser also reports
  // scrolls when a card's content shrinks or the card is put back to its top).
  onCardScroll(event) {
    const el = event?.target
    if (!el?.classList?.contains('q-card') || !(el.scrollHeight > el.clientHeight)) return
    const intoLast100 = el.scrollHeight - el.scrollTop - el.clientHeight <= 100
    if (intoLast100 || cardReachedBottom(el, globalThis.innerHeight)) this.onCardReachBottom()
  },

  goCommentArea() {
    const q = this.questions_current
    if (!q) return
    if (!isShown(this, q)) return showToast(DISCUSSION_TEXTS.answerFirst)
    clearTimeout(this.commentScrollTimer)
    this.setData({ question_scroll_into_view: '' }, () => {
      this.setData({ question_scroll_into_view: `comment-anchor-${text(q.id)}` })
      this.commentScrollTimer = setTimeout(() => this.setData({ question_scroll_into_view: '' }), SCROLL_CLEAR_MS)
    })
  },

  updateComment(questionId, commentId, change) {
    const q = recordOf(this, questionId)
    if (q) this.patchQuestionById(questionId, { users_comments: replaceComment(q, commentId, change) })
  },

  onCommentLike(event) {
    const { question, comment, reply } = event.detail
    if (reply) {
      const liked = likedCopy(reply)
      if (!liked) return
      this.updateComment(question.id, comment.comment_id, (c) => ({
        ...c,
        list: c.list.map((r) => (r.user_comment_reply_id === reply.user_comment_reply_id ? liked : r)),
      }))
      likeReply(reply.user_comment_reply_id)
      return
    }
    const liked = likedCopy(comment)
    if (!liked) return
    this.updateComment(question.id, comment.comment_id, () => liked)
    likeComment(comment.comment_id)
  },

  onCommentFold(event) {
    const { question, comment } = event.detail
    this.updateComment(question.id, comment.comment_id, (c) => {
      const open = !c.refer_data?._is_expand
      return { ...c, refer_data: { ...c.refer_data, _is_expand: open, isExpand: open } }
    })
  },

  onCommentReply(event) {
    const { question, comment, reply } = event.detail
    this.setData({
      comment_reply_show: true,
      comment_reply_context: { questionId: text(question.id), contextParams: contextOf(question), ...replyContext(comment, reply) },
    })
  },

  async onCommentTextTap(event) {
    const { question, comment, reply } = event.detail
    const item = reply || comment
    const items = textMenuItems(item)
    let tap
    try {
      tap = (await platform.showActionSheet({ itemList: items })).tapIndex
    } catch {
      return
    }
    if (tap === 0) return this.onCommentReply(event)
    if (tap === 1) return copyText(reply ? reply.content : comment.describe)
    if (items[2] === '举报') return this.setData({ report_show: true, report_context: { data: reportData(comment, reply), type: '0' } })
    const { confirm } = await platform.showModal({
      title: DISCUSSION_TEXTS.deleteTitle,
      content: DISCUSSION_TEXTS.deleteAsk,
      confirmText: DISCUSSION_TEXTS.deleteConfirm,
      cancelText: DISCUSSION_TEXTS.deleteCancel,
    })
    if (!confirm) return
    const answer = reply ? await deleteReply(reply.user_comment_reply_id) : await deleteComment(comment.comment_id)
    if (!answer.ok) return showToast(answer.reason || DISCUSSION_TEXTS.deleteFailed)
    const q = recordOf(this, question.id)
    if (q) {
      if (reply) this.updateComment(question.id, comment.comment_id, (c) => withoutReply(c, reply.user_comment_reply_id))
      else await this.patchQuestionById(question.id, withoutComment(q, comment.comment_id))
    }
    showToast(answer.reason || DISCUSSION_TEXTS.deleted)
  },

  async onCommentReplyMore(event) {
    const { question, comment } = event.detail
    this.replyPagesLoading = this.replyPagesLoading || new Set()
    const key = text(comment.comment_id)
    if (this.replyPagesLoading.has(key)) return
    this.replyPagesLoading.add(key)
    const page = (Number(comment.user_comment_reply_current_page) || 0) + 1
    const answer = await repliesPage(key, page)
    this.replyPagesLoading.delete(key)
    if (!answer.ok) return showToast(answer.reason || DISCUSSION_TEXTS.repliesFailed)
    if (!Array.isArray(answer.body.list) || answer.body.list.length === 0) return showToast(DISCUSSION_TEXTS.noMoreReplies)
    this.updateComment(question.id, key, (c) => applyRepliesPage(c, answer.body, page))
  },

  // Footer "期待您的评论".
  openComment() {
    const q = this.questions_current
    if (!q) return
    this.setData({
      comment_create_show: true,
      comment_create_context: { questionId: text(q.id), paramData: paramDataOf(this, q), contextParams: contextOf(q) },
    })
  },
  commentCreated(event) {
    const { questionId, comment, describe } = event.detail
    const q = recordOf(this, questionId) || this.questions_current
    if (q) this.patchQuestionById(q.id, withNewComment(q, comment, describe))
  },
  replyCreated(event) {
    const { questionId, commentId, reply } = event.detail
    this.updateComment(questionId, commentId, (c) => withNewReply(c, reply))
  },
  closeCommentDrawers() {
    this.setData({ comment_create_show: false, comment_reply_show: false, report_show: false })
  },

  // ---- notes --------------------------------------------------------------
  openNotes() {
    const q = this.questions_current
    if (!q || !text(q.id)) return showToast(NOTE_TEXTS.noQuestion)
    this.setData({ note_list_show: true, note_list_question_id: text(q.id), note_list_context: contextOf(q) })
  },
  closeNotes() {
    this.setData({ note_list_show: false })
  },
  openNoteDrawer(q, fields) {
    this.setData({
      note_drawer_show: true,
      note_drawer_context: {
        questionId: text(q.id),
        paramData: paramDataOf(this, q),
        contextParams: contextOf(q),
        noteType: NOTE_PLAIN,
        quotePlain: '',
        quoteRich: '',
        mnemonicId: '',
        noteId: '',
        initialText: '',
        initialPicture: '',
        buttonText: '确定',
        ...fields,
      },
    })
  },
  notesWrite() {
    const q = this.questions_current
    if (q) this.openNoteDrawer(q, {})
  },
  notesEdit(event) {
    const q = this.questions_current
    const note = event.detail.note
    if (q) this.openNoteDrawer(q, { noteId: note.note_id, initialText: text(note.describe).trim(), initialPicture: note.image_url || '', buttonText: '更新' })
  },
  notesEmptied(event) {
    this.patchQuestionById(event.detail.questionId, { is_has_note: 0, isHasNote: false })
  },
  noteSaved(event) {
    const { questionId, note, comment, edited } = event.detail
    if (edited) return this.$refs.noteList?.replaceNote(note)
    const q = recordOf(this, questionId)
    const fields = { is_has_note: 1, isHasNote: true }
    if (comment && q) Object.assign(fields, withNewComment(q, comment, ''))
    this.patchQuestionById(questionId, fields)
    if (note && this.note_list_show && text(this.note_list_question_id) === text(questionId)) this.$refs.noteList?.addNote(note)
  },
  closeNoteDrawer() {
    this.setData({ note_drawer_show: false })
  },

  // A tap on the text of the analysis, the mnemonic or the other options.
  async onAnalysisTap(event) {
    if (tapFollowsPicture(Number(this.last_image_tap_at) || 0, Date.now())) return
    const q = questionOf(this, event)
    const kind = event?.detail?.kind
    if (!q) return
    const quote = kind === 'explain' ? explainQuote(q) : kind === 'mnemonic' ? mnemonicQuote(q, mnemonicTitle(q), mnemonicContent(q)) : null
    const items = quote ? ['引用', '复制(仅文字)'] : ['复制(仅文字)']
    let tap
    try {
      tap = (await platform.showActionSheet({ itemList: items })).tapIndex
    } catch {
      return
    }
    if (items[tap] === '复制(仅文字)') {
      const source = quote ? quote.rich : text(firstNonEmpty(q, ['other_options_explain', 'otherOptionsExplain']))
      return copyText(source || this.$el?.querySelector?.('.q-fold-body')?.textContent || '')
    }
    if (kind === 'explain') this.openNoteDrawer(q, { noteType: NOTE_EXPLAIN, quotePlain: quote.plain, quoteRich: quote.rich })
    else this.openNoteDrawer(q, { noteType: NOTE_MNEMONIC, quotePlain: quote.plain, quoteRich: quote.rich, mnemonicId: mnemonicId(q) })
  },

  // ---- feedback -----------------------------------------------------------
  openCorrection(q, errorType, extra = {}) {
    this.setData({ correction_show: true, correction_context: { errorType, questionId: text(q.id), contextParams: contextOf(q), ...extra } })
  },
  onCorrection(event) {
    const q = questionOf(this, event)
    if (q) this.openCorrection(q, 1)
  },
  onRate(event) {
    const q = questionOf(this, event)
    const errorType = Number(event?.detail?.errorType) || 2
    if (!q) return
    const recite = mnemonicId(q)
    if (errorType === 4 && !recite) return showToast('缺少记忆口诀信息')
    this.setData({ rating_show: true, rating_context: { errorType, questionId: text(q.id), mnemonicId: recite, contextParams: contextOf(q) } })
  },
  async sendUseful(q, mark, extra, markedText) {
    if (q[mark]) return showToast(markedText)
    const answer = await reportUseful({ ...contextOf(q), chapter_question_id: q.id, ...extra })
    if (!answer.ok) return answer.reason && showToast(answer.reason)
    this.patchQuestionById(q.id, { [mark]: true })
    showToast('感谢您的认可')
  },
  onUnderstood(event) {
    const q = questionOf(this, event)
    if (q) this.sendUseful(recordOf(this, q.id) || q, '_explain_know', {}, '已标记看懂了')
  },
  onNotUnderstood(event) {
    const q = recordOf(this, questionOf(this, event)?.id)
    if (!q) return
    if (q._explain_unhelp) return showToast('已提交反馈')
    this.openCorrection(q, 2)
  },
  onMnemonicHelp(event) {
    const q = recordOf(this, questionOf(this, event)?.id)
    if (!q) return
    if (q._recite_help) return showToast('已标记有帮助')
    const recite = mnemonicId(q)
    if (!recite) return showToast('缺少记忆口诀信息')
    this.sendUseful(q, '_recite_help', { recite_book_point_id: recite }, '已标记有帮助')
  },
  onMnemonicUnhelp(event) {
    const q = recordOf(this, questionOf(this, event)?.id)
    if (!q) return
    if (q._recite_unhelp) return showToast('已提交反馈')
    const recite = mnemonicId(q)
    if (!recite) return showToast('缺少记忆口诀信息')
    this.openCorrection(q, 4, { mnemonicId: recite })
  },
  correctionDone(event) {
    const { errorType, questionId, pointIndex, messages } = event.detail
    const mark = correctionMark(errorType)
    if (mark) this.patchQuestionById(questionId, { [mark]: true })
    if (Number(errorType) === 3) this.$refs.keypoints?.markUnhelp(pointIndex)
    if (messages.length) this.showMessageDialog({ title: '提示', content: messages.join('\n') })
    else showToast('已提交')
  },
  ratingDone(event) {
    const mark = ratingMark(event.detail.errorType)
    if (mark) this.patchQuestionById(event.detail.questionId, { [mark]: true })
  },
  closeFeedback() {
    this.setData({ correction_show: false, rating_show: false })
  },

  // The key-point bar.
  openKeyPoint() {
    const q = this.questions_current
    if (!q) return
    this.setData({ keypoint_show: true, keypoint_question_id: text(q.id), keypoint_test_id: Number(q.test_id) || 0, keypoint_context: contextOf(q) })
  },
  closeKeyPoint() {
    this.setData({ keypoint_show: false })
  },
  keypointUnhelp(event) {
    const q = this.questions_current
    const { point, index } = event.detail
    if (q) this.openCorrection(q, 3, { pointId: text(point.id), pointIndex: index })
  },
  keypointOpenUrl(event) {
    if (event.detail.url) navigateByUrl(event.detail.url)
  },
}
