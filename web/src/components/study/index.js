// The study tools and panels of the question pages: the components a page
// places once, and the page-record pieces that drive them (studyPanels.js).
import SettingsPopup from './SettingsPopup.vue'
import DrawingDialog from './DrawingDialog.vue'
import QuestionVideoPopup from './QuestionVideoPopup.vue'
import ImagePreviewPopup from './ImagePreviewPopup.vue'
import TrainingModalDialog from './TrainingModalDialog.vue'
import ExpandPopup from './ExpandPopup.vue'
import PopupQrcode from './PopupQrcode.vue'
import PopupShare from './PopupShare.vue'
import KeyHelpPopup from './KeyHelpPopup.vue'

export const STUDY_PANELS = {
  SettingsPopup,
  DrawingDialog,
  QuestionVideoPopup,
  ImagePreviewPopup,
  TrainingModalDialog,
  ExpandPopup,
  PopupQrcode,
  PopupShare,
  KeyHelpPopup,
}
export { studyPanelsData, studyPanelsMethods, STUDY_TEXTS } from './studyPanels.js'
export { audioData, audioMethods } from './audioPlayer.js'
