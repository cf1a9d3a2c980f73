// The discussion, notes and feedback of the question pages: the components a
// page places once (QUESTION_PANELS), the block of the card's discussion
// slot, and the page-record pieces that drive them (questionPanels.js).
import CommentCreateDrawer from './CommentCreateDrawer.vue'
import CommentReplyDrawer from './CommentReplyDrawer.vue'
import ReportDrawer from './ReportDrawer.vue'
import DiscussionBlock from './DiscussionBlock.vue'
import NoteListPopup from '../notes/NoteListPopup.vue'
import NoteDrawer from '../notes/NoteDrawer.vue'
import CorrectionErrorDrawer from '../feedback/CorrectionErrorDrawer.vue'
import RatingDrawer from '../feedback/RatingDrawer.vue'
import KeypointPopup from '../feedback/KeypointPopup.vue'

export const QUESTION_PANELS = {
  CommentCreateDrawer,
  CommentReplyDrawer,
  ReportDrawer,
  DiscussionBlock,
  NoteListPopup,
  NoteDrawer,
  CorrectionErrorDrawer,
  RatingDrawer,
  KeypointPopup,
}
export { questionPanelsData, questionPanelsMethods } from './questionPanels.js'
