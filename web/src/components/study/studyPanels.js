// The study tools and panels of a question page: the question session's
// study part (components/question/session/panels.js, which names what it
// needs from the other parts), with the panels of STUDY_PANELS (index.js)
// placed once in the page's template.
import { reportSharePrompt } from '../../core/api/practice.js'
import { prepareRichImages, richResourceAddress } from '../../core/config/images.js'
import { clientConfig } from '../../core/config/service.js'
import { navigateByUrl } from '../../core/navigation.js'
import { showToast } from '../../core/ui.js'
import { overlayState } from '../../framework/index.js'
import { currentExamMode, explainVideoUrl, firstNonEmpty, questionKind, questionVideoUrl, showConfirmButton, text } from '../../core/engine/index.js'
import { normalizePictureAddress } from '../../framework/pictures.js'
import { expandAction, mnemonicAction, promptFields } from '../../core/study/prompts.js'
import { summarySwitchValue } from '../../core/study/settings.js'
import { keyAction } from '../../core/study/keys.js'
import { applyStoredNightMode, storedNightMode } from '../../core/nightMode.js'
import { audioData, audioMethods } from './audioPlayer.js'

export const STUDY_TEXTS = Object.freeze({
  noQuestionVideo: '暂无题目视频',
  noExplainVideo: '暂无视频解析',
  noExpand: '暂无拓展内容',
  noMnemonic: '暂无记忆口诀',
  mnemonicTitle: '记忆口诀',
  dialogTitle: '提示',
  dialogButton: '知道了',
})

export const studyPanelsData = () => ({
  ...audioData(),
  settings_show: false,
  draft_show: false,
  key_help_show: false,
  video_show: false,
  video_url: '',
  preview_show: false,
  preview_urls: [],
  preview_current: 0,
  last_image_tap_at: 0,
  training_modal_show: false,
  training_modal_title: '',
  training_modal_content: '',
  training_modal_confirm: '',
  training_modal_context: '',
  expand_show: false,
  expand_title: '',
  expand_content: '',
  showPopup: false,
  qrCodeImage: '',
  contentText: '',
  go_subscribe: false,
  showSharePopup: false,
  shareProgress: 0,
  shareContentText: '',
  share_tip: '',
  share_title: '',
  share_path: '',
  share_cover_image: '',
})

const questionOf = (vm, event) => event?.detail?.question || vm.questions_current

export const studyPanelsMethods = {
  ...audioMethods,

  // Header tools.
  openDraft() {
    this.setData({ draft_show: true })
  },
  closeDraft() {
    this.setData({ draft_show: false })
  },
  // the panel opens on the client's night mode as it is now, wherever it was last switched
  openSettings() {
    this.setData({ settings_show: true, light_model: storedNightMode() })
  },
  closeSettings() {
    this.setData({ settings_show: false })
  },

  // What the settings panel is opened with beyond the modes.
  settingsSummaryValue() {
    const own = firstNonEmpty(this.questions_current, ['is_show_node', 'isShowNode'])
    const list = firstNonEmpty(this.questions_data, ['is_show_node', 'isShowNode'])
    return summarySwitchValue(own ?? list)
  },
  settingsExamMode() {
    return currentExamMode(this.params, this.questions_data)
  },

  // A change made in the settings panel, merged into the page at once.
  settingsPatch(event) {
    const { field, value } = event?.detail || {}
    if (!field) return undefined
    const done = this.setData({ [field]: value })
    // the panel has stored it; the whole client follows at once
    if (field === 'light_model') applyStoredNightMode()
    return done
  },
  settingsSwitchChapter() {
    this.closeSettings()
    this.openChapters?.()
  },
  settingsResetSingle() {
    this.closeSettings()
    return this.resetSingleQuestion()
  },

  // The question video and the video analysis.
  playQuestionVideo(event) {
    const url = text(event?.detail?.url) || questionVideoUrl(questionOf(this, event))
    if (!url) return showToast(STUDY_TEXTS.noQuestionVideo)
    return this.setData({ video_show: true, video_url: url })
  },
  playExplainVideo(event) {
    const url = text(event?.detail?.url) || explainVideoUrl(questionOf(this, event))
    if (!url) return showToast(STUDY_TEXTS.noExplainVideo)
    return this.setData({ video_show: true, video_url: url })
  },
  closeVideo() {
    this.setData({ video_show: false, video_url: '' })
  },

  // A picture tapped inside rich text opens alone in the viewer, loaded the
  // way the text's own pictures are (a link to an outside picture too).
  previewRichImage(event) {
    const address = richResourceAddress(normalizePictureAddress(event?.detail?.src, clientConfig.root.domain))
    if (!address) return
    this.setData({ preview_show: true, preview_urls: [address], preview_current: 0, last_image_tap_at: Date.now() })
  },
  closePreview() {
    this.setData({ preview_show: false })
  },

  // The page's message dialog, in its "alert" form.
  showMessageDialog({ title, content, confirmText } = {}) {
    this.setData({
      training_modal_show: true,
      training_modal_context: 'alert_only',
      training_modal_title: text(title) || STUDY_TEXTS.dialogTitle,
      training_modal_content: text(content),
      training_modal_confirm: text(confirmText) || STUDY_TEXTS.dialogButton,
    })
  },
  closeMessageDialog() {
    this.setData({ training_modal_show: false, training_modal_context: '' })
  },

  // "查看记忆口诀".
  openMnemonic(event) {
    const action = mnemonicAction(questionOf(this, event))
    if (action.kind === 'url') return navigateByUrl(action.url)
    if (action.kind === 'text') {
      return this.showMessageDialog({ title: STUDY_TEXTS.mnemonicTitle, content: action.text, confirmText: STUDY_TEXTS.dialogButton })
    }
    return showToast(STUDY_TEXTS.noMnemonic)
  },

  // "拓展".
  openExpand(event) {
    const action = expandAction(questionOf(this, event))
    if (action.kind === 'url') return navigateByUrl(action.url)
    if (action.kind === 'content') {
      return this.setData({ expand_show: true, expand_title: action.title, expand_content: prepareRichImages(action.content) })
    }
    return showToast(STUDY_TEXTS.noExpand)
  },
  closeExpand() {
    this.setData({ expand_show: false })
  },

  // The prompts a list response asks for; the share prompt is reported.
  openListPrompts(body) {
    const fields = promptFields(body)
    if (!fields) return
    this.setData(fields)
    if (fields.showPopup) this.qrOpenedByLoad = true
    if (fields.showSharePopup) {
      reportSharePrompt()
    }
  },
  // Shown again: a QR prompt opened by a load is closed.
  closeLoadPromptsOnShow() {
    if (!this.qrOpenedByLoad) return
    this.qrOpenedByLoad = false
    this.setData({ showPopup: false })
  },
  closeQrPrompt() {
    this.qrOpenedByLoad = false
    this.setData({ showPopup: false })
  },
  closeSharePrompt() {
    this.setData({ showSharePopup: false })
  },
  shareFromPrompt() {
    this.setData({ showSharePopup: false })
    return this.onShareButtonTap?.()
  },

  // Keys while the page is shown (see core/study/keys.js).
  startStudyKeys() {
    if (this.studyKeyListener || !globalThis.addEventListener) return
    this.studyKeyListener = (event) => this.onStudyKey(event)
    globalThis.addEventListener('keydown', this.studyKeyListener, true)
  },
  stopStudyKeys() {
    if (this.studyKeyListener) globalThis.removeEventListener('keydown', this.studyKeyListener, true)
    this.studyKeyListener = null
  },
  studyKeyContext() {
    const q = this.questions_current
    const doc = globalThis.document
    const focusedSub = doc?.activeElement?.closest?.('[data-sub]')?.getAttribute('data-sub')
    return {
      panelOpen: Boolean(doc?.querySelector?.('.k-popup') || overlayState.modal || overlayState.actionSheet),
      helpOpen: this.key_help_show,
      letters: (Array.isArray(q?.selected_items) ? q.selected_items : []).map((item) => text(item?.option)),
      kind: q ? questionKind(q) : '',
      canConfirm: Boolean(q) && showConfirmButton(q, this.is_reading_mode),
      btest: {
        answers: q?.btest_answers,
        subCount: Array.isArray(q?.test_items) ? q.test_items.length : 0,
        focused: focusedSub === undefined || focusedSub === null ? null : Number(focusedSub),
      },
    }
  },
  onStudyKey(event) {
    const action = keyAction(event, this.studyKeyContext())
    // Escape is the open panel's own (every panel closes on it).
    if (!action || action.type === 'close') return
    event.preventDefault()
    event.stopPropagation()
    const q = this.questions_current
    if (action.type === 'help') this.setData({ key_help_show: !this.key_help_show })
    else if (action.type === 'prev') this.prev()
    else if (action.type === 'next') this.next()
    else if (action.type === 'confirm') this.answerQuestion()
    else if (action.type === 'choose' && q) {
      this.checkAnswer({ detail: { option: { option: action.letter }, styleType: q.style_type, subIndex: action.subIndex ?? 0, question: q } })
    }
  },
  closeKeyHelp() {
    this.setData({ key_help_show: false })
  },

  // The page closes: audio stopped, players and the pad closed, keys off.
  closeStudyTools() {
    this.stopAudio()
    this.stopStudyKeys()
    this.setData({ video_show: false, video_url: '', draft_show: false })
  },
}
