// The events of the question card (see QuestionCard.vue for their details).
export const QUESTION_CARD_EVENTS = [
  'check',
  'input',
  'confirm',
  'redo',
  'fold',
  'correction',
  'rate',
  'understood',
  'not-understood',
  'mnemonic-help',
  'mnemonic-unhelp',
  'analysis-tap',
  'mnemonic',
  'expand',
  'explain-video',
  'play-video',
  'audio-toggle',
  'audio-seek',
  'image-tap',
  'link-tap',
  'reach-bottom',
]

// Taps inside rich text, passed on with the question they belong to.
export function richTextTaps(emit, question) {
  return {
    tapImage: (event) => emit('image-tap', { detail: { ...event.detail, question: question() } }),
    tapLink: (event) => emit('link-tap', { detail: { ...event.detail, question: question() } }),
  }
}
