// The question pages as one table: everything that differs between the
// practice, explanation and exam pages. A new question page is one more row
// here and its template (see framework/README.md, "The question session").
import { JUDGED, readNumber } from '../../../core/engine/index.js'
import { nextPaperWindowParams, EXAM_TEXT_LIMIT, EXAM_TEXTS } from '../../../core/exams.js'
import { pageKind, questionNumber } from '../../../core/practice/sequence.js'
import { reviewWindow, REVIEW_TEXTS } from '../../../core/journal/review.js'

const PRACTICE_TEXTS = { noQuestions: '暂无试题', loadFailed: '加载失败', reportFailed: '上报失败', untitled: '刷题' }

const practice = {
  name: 'TrainingQuestionPage',
  route: '/pages/training_question/index',
  pageClass: 'training-question-page',
  // what the query makes of the page (its switches and the card button)
  kind: pageKind,
  data: () => ({ exam_style: 'vip', page_type: 0, show_reading_mode_toggle: true }),
  // answers are judged; the reading mode is the learner's
  answering: JUDGED,
  forcedQuery: {},
  forcedModes: {},
  texts: PRACTICE_TEXTS,
  // the list keeps its `data` record and opens the prompts its answer asks for
  list: { paging: false, keepData: true, prompts: true, startAtFirstNew: false },
  numberOf: questionNumber,
  // past the window: report it and load the next one (or the summary, or the result)
  pastWindow: 'report',
  swipePastEnd: 'report',
  drawAllSlides: false,
  cardWideColumns: (width) => width > 600,
  card: 'practice',
  // what the journal keeps the answers as
  journal: 'practice',
  // the footer's buttons after "期待您的评论"; the favourite shows its count
  footer: ['prev', 'collect', 'notes', 'card', 'next'],
  footerCounts: true,
  discussion: true,
  scrollGuard: true,
}

// The explanation page: practice in fixed reading mode. Every list load
// carries exam_mode 5 and no_skip_next 1 (so does every other request,
// through the page's params); no swipe goes on past the loaded window
// ("下一题" does); every slide is drawn; the card always has five columns.
const explain = {
  ...practice,
  name: 'QuestionsExplainPage',
  route: '/pages/questions_explain/index',
  pageClass: 'questions-explain-page',
  forcedQuery: Object.freeze({ exam_mode: 5, no_skip_next: 1 }),
  forcedModes: Object.freeze({ is_reading_mode: true }),
  swipePastEnd: 'none',
  drawAllSlides: true,
  cardWideColumns: () => false,
}

// The exam: nothing is judged, under the service's count-down, with the
// exam's answer card and the hand-in.
const exam = {
  route: '/pages/questions_simulated/index',
  pageClass: 'questions-simulated-page',
  kind: (params) => ({ show_card: readNumber(params.exam_mode ?? params.examMode) !== 4 }),
  data: () => ({ exam_style: 'explain', maxLength: EXAM_TEXT_LIMIT }),
  answering: Object.freeze({ judged: false, textLimit: EXAM_TEXT_LIMIT }),
  forcedQuery: {},
  forcedModes: Object.freeze({ is_reading_mode: false }),
  // the exam words the redo messages its own way
  texts: { ...EXAM_TEXTS, untitled: '' },
  // every window is asked for with is_paging 1; an appended one opens at its first new question
  list: { paging: true, keepData: false, prompts: false, startAtFirstNew: true },
  numberOf: (question) => readNumber(question?.index) + 1,
  pastWindow: 'handIn',
  nextPaperWindow: nextPaperWindowParams,
  swipePastEnd: 'settle',
  drawAllSlides: false,
  cardWideColumns: (width) => width >= 600,
  card: 'exam',
  journal: 'exam',
  // the favourite only with a question; the card button lights while open
  footer: ['prev', 'collect', 'card', 'next'],
  footerCounts: false,
  discussion: false,
  scrollGuard: false,
}

// Today's review: the journal's copies of the due questions, judged here,
// rescheduled in the journal; it needs no service and sends nothing (no
// favourite, notes, card or discussion, and no correction, redo or feedback
// under the analysis: they live on the service).
const review = {
  ...practice,
  name: 'JournalReviewPage',
  route: '/pages/journal_review/index',
  pageClass: 'journal-review-page',
  kind: () => ({ show_reading_mode_toggle: false }),
  forcedQuery: Object.freeze({ method: 'journal_review' }),
  forcedModes: Object.freeze({ is_reading_mode: false }),
  texts: { ...PRACTICE_TEXTS, ...REVIEW_TEXTS },
  list: { paging: false, keepData: false, prompts: false, startAtFirstNew: false, window: reviewWindow },
  journal: 'review',
  pastWindow: 'finish',
  swipePastEnd: 'none',
  footer: ['prev', 'next'],
  footerCounts: false,
  discussion: false,
  serviceActions: false,
}

export const QUESTION_PAGES = Object.freeze({ practice, explain, exam, review })
