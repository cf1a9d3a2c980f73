// Context ids, exam mode, the start question, study modes and the arrival
// preparation of question records.
import { describe, expect, it } from 'vitest'
import { prepareRichImages } from '../../../../src/core/config/images.js'
import {
  appendQuestionContextParams,
  chooseStartPosition,
  currentExamMode,
  normalizeCommentEntry,
  normalizeReferData,
  prepareQuestionRecord,
  questionNumber,
  readStudyModes,
  RICH_TEXT_FIELDS,
} from '../../../../src/core/engine/index.js'

describe('context ids', () => {
  it.each([
    [{ chapter_menu_id: 5, examination_paper_id: 0 }, { chapter_menu_id: 5 }],
    [
      { chapterMenuId: '7', examinationPaperId: '9' },
      { chapter_menu_id: 7, examination_paper_id: 9 },
    ],
    [{ chapter_menu_id: -1 }, {}],
    [{}, {}],
  ])('%j adds %j', (question, added) => {
    const base = { method: 'chapter_questions' }
    expect(appendQuestionContextParams(base, question)).toEqual({ ...base, ...added })
    expect(base).toEqual({ method: 'chapter_questions' })
  })
})

describe('exam mode of the sequence', () => {
  it.each([
    ['query value', { exam_mode: '4' }, { param_data: '{"exam_mode":1}' }, 4],
    ['camel query value', { examMode: 2 }, {}, 2],
    ['list param_data', { exam_mode: 0 }, { param_data: '{"exam_mode":6}' }, 6],
    ['camel member', {}, { param_data: '{"examMode":"5"}' }, 5],
    ['query param_data when the list has none', { paramData: '{"exam_mode":1}' }, {}, 1],
    ['unreadable param_data', {}, { param_data: 'not json' }, 0],
    ['nothing at all', {}, undefined, 0],
  ])('%s', (_, query, list, expected) => {
    expect(currentExamMode(query, list)).toBe(expected)
  })
})

describe('start question', () => {
  const windowOf = (...indexes) => indexes.map((index) => ({ id: `q${index}`, index }))
  const window10 = windowOf(...Array.from({ length: 10 }, (_, i) => 10 + i)) // indexes 10..19
  it.each([
    ['answer_position 12, no_skip_next 0: the one after index 11', window10, 12, 0, 2],
    ['no_skip_next 1: index 11 itself', window10, 12, 1, 1],
    ['no_skip_next absent: index 11 itself', window10, 12, undefined, 1],
    ['no_skip_next "0" counts as 0', window10, 12, '0', 2],
    ['index 11 not loaded: the first', windowOf(20, 21), 12, 0, 0],
    ['index 11 is the last loaded: stays on it', windowOf(9, 10, 11), 12, 0, 2],
    ['answer_position 0: the first', window10, 0, 0, 0],
    ['empty window', [], 3, 0, 0],
  ])('%s', (_, list, position, noSkip, expected) => {
    expect(chooseStartPosition(list, position, noSkip)).toBe(expected)
  })
})

describe('study modes', () => {
  const store = (values) => ({ getStorageSync: (key) => (key in values ? values[key] : '') })
  it('defaults when nothing is stored', () => {
    expect(readStudyModes(store({}))).toEqual({
      is_reading_mode: false,
      auto_next: true,
      light_model: false,
      font_model: 1,
      node_explain: true,
    })
  })
  it('reads stored values by their keys', () => {
    const modes = readStudyModes(
      store({
        training_question_is_reading_mode: true,
        training_question_auto_next: false,
        training_question_light_model: true,
        training_question_font_model: 3,
        training_question_node_explain: false,
      }),
    )
    expect(modes).toEqual({ is_reading_mode: true, auto_next: false, light_model: true, font_model: 3, node_explain: false })
  })
  it.each([
    [0, 1],
    [4, 1],
    ['2', 2],
    ['x', 1],
  ])('text size %j reads as %j', (stored, expected) => {
    expect(readStudyModes(store({ training_question_font_model: stored })).font_model).toBe(expected)
  })
})

describe('arrival of a question record', () => {
  const IMG = '<p><img src="https://img.example.com/a.png"></p>'
  it('prepares the images of every listed rich-text field and of the options, leaving empty ones', () => {
    const raw = { id: 1, index: 0, style_type: 'ATEST', front_title: '', selected_items: [{ option: 'A', content: IMG }] }
    for (const name of RICH_TEXT_FIELDS.filter((n) => n !== 'front_title')) raw[name] = IMG
    const q = prepareQuestionRecord(raw, prepareRichImages)
    for (const name of RICH_TEXT_FIELDS.filter((n) => n !== 'front_title')) {
      expect(q[name], name).toContain('class="rich-img"')
      expect(q[name], name).toContain('loading="lazy"')
    }
    expect(q.front_title).toBe('')
    expect(q.selected_items[0].content).toContain('rich-img')
    expect(raw.title).toBe(IMG)
  })

  it('makes the counters numbers and gives a BTEST its slot list', () => {
    const q = prepareQuestionRecord({ style_type: 'BTEST', shareNum: '3' })
    expect(q).toMatchObject({ share_num: 3, collect_num: 0, btest_answers: [] })
    const kept = prepareQuestionRecord({ style_type: 'BTEST', btest_answers: ['A'], collect_num: '12' })
    expect(kept).toMatchObject({ btest_answers: ['A'], collect_num: 12 })
    expect(prepareQuestionRecord({ style_type: 'ATEST' }).btest_answers).toBeUndefined()
  })

  it.each([
    ['nothing', {}, { users_comments: [], comment_num: 0, comment_current_page: 0, comment_total_page: 0, comment_total_entries: 0, comment_has_get: false }],
    [
      'camel list and counters',
      { usersComments: [{ commentId: 5 }], commentCurrentPage: 1, commentTotalPage: 3, commentHasGet: 1 },
      { comment_num: 1, comment_current_page: 1, comment_total_page: 3, comment_total_entries: 1, comment_has_get: true },
    ],
    [
      'record paging fields',
      { user_comments: [], comment_num: 8, current_page: 2, total_page: 4, total_entries: 40 },
      { comment_num: 8, comment_current_page: 2, comment_total_page: 4, comment_total_entries: 40 },
    ],
    ['entries fall back to comment_num', { commentNum: '6' }, { comment_num: 6, comment_total_entries: 6 }],
  ])('discussion fields: %s', (_, raw, expected) => {
    expect(prepareQuestionRecord({ id: 1, ...raw })).toMatchObject(expected)
  })

  it('normalises each comment and its replies', () => {
    const c = normalizeCommentEntry({
      commentId: 9,
      content: '好',
      likeNum: '2',
      isZan: '1',
      isSelf: 1,
      reply_list: [{ reply_id: 4, userId: 7, is_zan: 0 }],
      referData: '引用',
      user_avatar: 'a.png',
    })
    expect(c).toMatchObject({
      comment_id: '9',
      describe: '好',
      like_num: 2,
      is_zan: true,
      is_self: 1,
      user_avatar: 'a.png',
      refer_data: { content: '引用', _is_expand: false, isExpand: false },
    })
    expect(c.list).toEqual([expect.objectContaining({ user_comment_reply_id: '4', user_id: '7', like_num: 0, is_zan: false })])
  })

  it.each([
    [{ describe: '  x ' }, 'x'],
    [{ text: 'y', isExpand: true }, 'y'],
    [{ content: '   ' }, null],
    [{}, null],
    ['', null],
  ])('quoted passage %j', (value, content) => {
    const out = normalizeReferData(value)
    expect(out === null ? null : out.content).toBe(content)
  })
})

describe('question number', () => {
  it.each([
    [{ index: 0 }, 5, 1],
    [{ index: '11' }, 0, 12],
    [{}, 3, 4],
    [{ index: -1 }, 2, 3],
    [{ index: 'x' }, 0, 1],
  ])('%j at window position %i shows %i', (q, position, expected) => {
    expect(questionNumber(q, position)).toBe(expected)
  })
})
