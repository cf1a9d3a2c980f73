// Expressions that find the practice page's parts in the window, for
// WebDriver's execute: the visible page, its current question card, the
// shown question number and a footer button by its label.
export const practicePage = `document.querySelector('.k-page:not([style*="display: none"]) .training-question-page')`
export const currentCard = `${practicePage}?.querySelector('.k-pager__slide:not([aria-hidden="true"]) .q-card')`
export const shownNumber = `${practicePage}?.querySelector('.tq-progress__counter')?.textContent.trim()`
export const footerButton = (text) =>
  `[...(${practicePage}?.querySelectorAll('.tq-footer button') || [])].find((b) => b.textContent.includes(${JSON.stringify(text)}))`
