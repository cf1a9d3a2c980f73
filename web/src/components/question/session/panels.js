// The session's study part (settings, draft, players, prompts, keys, audio:
// components/study) and discussion part (comments, notes, feedback, key
// points: components/discussion), as parts with their needs named.
import { studyPanelsData, studyPanelsMethods } from '../../study/studyPanels.js'
import { questionPanelsData, questionPanelsMethods } from '../../discussion/questionPanels.js'

export function studyPart(row) {
  const forced = Object.keys(row.forcedModes).length > 0
  return {
    name: 'study',
    needs: ['next', 'prev', 'resetSingleQuestion', 'checkAnswer', 'answerQuestion', 'openChapters'],
    data: studyPanelsData,
    computed: {
      // the page's message dialog, as TrainingModalDialog's props
      messageDialog() {
        return {
          show: this.training_modal_show,
          title: this.training_modal_title,
          content: this.training_modal_content,
          confirmText: this.training_modal_confirm,
        }
      },
    },
    methods: {
      ...studyPanelsMethods,
      // a change in the settings panel never undoes a mode the page forces
      settingsPatch(event) {
        const done = studyPanelsMethods.settingsPatch.call(this, event)
        return forced ? this.setData({ ...row.forcedModes }) : done
      },
    },
  }
}

export function discussionPart() {
  return {
    name: 'discussion',
    needs: ['patchQuestionById', 'previewRichImage', 'showMessageDialog'],
    data: questionPanelsData,
    methods: questionPanelsMethods,
  }
}
