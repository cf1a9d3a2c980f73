// @vitest-environment jsdom
// The question card per type, in answer and reading mode, and the events it
// reports. (jsdom: the rich-text sanitiser needs a complete HTML parser.)
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import QuestionCard from '../../../../src/components/question/QuestionCard.vue'
import { numberedStemHtml } from '../../../../src/components/question/stem.js'
import { audioSliderValue, audioTimeText } from '../../../../src/components/question/mediaTime.js'

const OPTIONS = ['A', 'B', 'C', 'D'].map((option) => ({ option, content: `<p>选项${option}</p>` }))
const choice = (fields = {}) => ({ id: 11, index: 4, style_type: 'ATEST', title: '<p>题干</p>', answer: 'B', selected_items: OPTIONS, ...fields })
const btest = (fields = {}) => ({
  id: 12,
  index: 0,
  style_type: 'BTEST',
  title: '配伍',
  answer: 'A,C,B',
  selected_items: OPTIONS.slice(0, 3),
  test_items: [{ title: '甲' }, { title: '乙' }, { title: '丙' }],
  btest_answers: [],
  ...fields,
})
const textQ = (fields = {}) => ({ id: 13, index: 2, style_type: 'JDTEST', title: '简答', answer: '<p>模型答案</p>', ...fields })

const card = (question, props = {}) => mount(QuestionCard, { props: { question, ...props } })
const optionLooks = (w) =>
  w
    .findAll('.q-option')
    .map((row) => {
      const icon = row.find('[data-icon]')
      const state = row.classes().filter((c) => c === 'active' || c === 'error_active')[0] || ''
      return `${row.attributes('data-option')}:${state}/${icon.exists() ? icon.attributes('data-icon') : row.find('.q-badge').text()}`
    })
    .join(' ')
const confirmButton = (w) => w.find('.q-confirm')
const sections = (w) => w.findAll('[data-section]').map((el) => el.attributes('data-section'))

describe('choice questions', () => {
  it.each([
    ['unanswered', choice(), false, 'A:/A B:/B C:/C D:/D', false],
    ['answered wrong', choice({ user_answer: 'C' }), false, 'A:/A B:active/B C:error_active/error D:/D', true],
    ['answered right', choice({ user_answer: 'B' }), false, 'A:/A B:active/right C:/C D:/D', true],
    ['reading mode', choice(), true, 'A:/A B:active/right C:/C D:/D', true],
    ['multiple, missed one', choice({ style_type: 'XTEST', answer: 'AC', user_answer: 'A' }), false, 'A:active/right B:/B C:active/lou D:/D', true],
    ['selected, not submitted', choice({ style_type: 'XTEST', answer: 'AC', select_user_answer: 'CD' }), false, 'A:/A B:/B C:active/C D:active/D', false],
  ])('%s', (_, q, readingMode, looks, analysis) => {
    const w = card(q, { readingMode })
    expect(optionLooks(w)).toBe(looks)
    expect(w.find('.q-analysis').exists()).toBe(analysis)
    expect(w.classes('is-shown')).toBe(analysis)
  })

  it.each([
    ['single choice', choice(), false, null],
    ['ATEST whose answer is AB', choice({ answer: 'AB' }), false, false],
    ['ATEST AB with a letter selected', choice({ answer: 'AB', select_user_answer: 'A' }), false, true],
    ['A3TEST whose answer is one letter', choice({ style_type: 'A3TEST', answer: 'C' }), false, null],
    ['multiple, answered', choice({ style_type: 'XTEST', answer: 'AB', user_answer: 'A' }), false, null],
    ['multiple, reading mode', choice({ style_type: 'XTEST', answer: 'AB' }), true, null],
  ])('confirm button of a %s', (_, q, readingMode, blue) => {
    const button = confirmButton(card(q, { readingMode }))
    expect(button.exists()).toBe(blue !== null)
    if (blue !== null) {
      expect(button.element.tagName).toBe('BUTTON')
      expect(button.text()).toBe('确认回答')
      expect(button.element.textContent).toBe(' 确认回答 ')
      expect(button.classes('is-ready')).toBe(blue)
    }
  })

  it('reading mode: the answer line says "您未作答" and offers no redo', () => {
    const w = card(choice(), { readingMode: true })
    expect(w.find('.q-answer-line').text()).toMatch(/答案：B\s*您的答案：您未作答\s*纠错/)
    const explained = card(choice({ explain: '<p>因为</p>' }), { readingMode: true })
    expect(explained.find('.q-redo').exists()).toBe(false)
    expect(
      card(choice({ explain: '<p>因为</p>', user_answer: 'C' }))
        .find('.q-redo')
        .exists(),
    ).toBe(true)
  })

  it('reports option taps by click and by keyboard, with the question', async () => {
    const q = choice()
    const w = card(q)
    const rows = w.findAll('.q-option')
    expect(rows.every((r) => r.attributes('tabindex') === '0' && r.attributes('role') === 'button')).toBe(true)
    await rows[2].trigger('click')
    await rows[0].trigger('keydown', { key: 'Enter' })
    await rows[1].trigger('keydown', { key: 'Tab' })
    expect(w.emitted('check').map(([e]) => [e.detail.option.option, e.detail.styleType, e.detail.question.id])).toEqual([
      ['C', 'ATEST', 11],
      ['A', 'ATEST', 11],
    ])
  })

  it('numbers the stem from index + 1, inside its first paragraph, and sanitises it', () => {
    const w = card(choice({ title: '<p>题干<img src="x.png" onerror="alert(1)"></p><script>alert(2)</script>', front_title: '<p>引语</p>' }))
    const stem = w.find('.q-stem')
    expect(stem.text()).toBe('5、题干')
    expect(stem.html()).not.toMatch(/onerror|script/)
    expect(w.find('.q-front-title').text()).toBe('引语')
    expect(numberedStemHtml('plain', 3)).toBe('<span class="q-stem-no">3、</span>plain')
    expect(
      card(choice({ index: undefined }), { position: 6 })
        .find('.q-stem')
        .text(),
    ).toBe('7、题干')
  })
})

describe('BTEST', () => {
  const letters = (w) =>
    w
      .findAll('.q-btest-sub')
      .map((sub) =>
        sub
          .findAll('button')
          .map((b) => b.classes().filter((c) => c !== 'q-btest-letter')[0] || '-')
          .join(','),
      )
      .join('|')

  it('lists the shared options once and numbers the sub-items', () => {
    const w = card(btest())
    expect(w.findAll('.q-btest-option').map((o) => o.text())).toEqual(['A、选项A', 'B、选项B', 'C、选项C'])
    expect(w.findAll('.q-btest-sub-title').map((o) => o.text())).toEqual(['1、甲', '2、乙', '3、丙'])
  })

  it.each([
    ['first and third chosen', { btest_answers: ['A', '', 'B'] }, false, 'mutiActive,-,-|-,-,-|-,mutiActive,-', false],
    ['all three chosen', { btest_answers: ['A', 'C', 'B'] }, false, 'mutiActive,-,-|-,-,mutiActive|-,mutiActive,-', true],
    ['first only', { btest_answers: ['A'] }, false, 'mutiActive,-,-|-,-,-|-,-,-', false],
    ['answered A,B', { user_answer: 'A,B' }, false, 'btest-right,-,-|-,btest-wrong,btest-right|-,btest-right,-', null],
    ['reading mode', {}, true, 'btest-right,-,-|-,-,btest-right|-,btest-right,-', null],
  ])('%s', (_, fields, readingMode, states, blue) => {
    const w = card(btest(fields), { readingMode })
    expect(letters(w)).toBe(states)
    expect(confirmButton(w).exists()).toBe(blue !== null)
    if (blue !== null) expect(confirmButton(w).classes('is-ready')).toBe(blue)
  })

  it('a letter button reports its sub-item', async () => {
    const w = card(btest())
    await w.findAll('.q-btest-sub')[2].findAll('button')[1].trigger('click')
    expect(w.emitted('check')[0][0].detail).toMatchObject({ option: { option: 'B' }, styleType: 'BTEST', subIndex: 2 })
  })
})

describe('text questions', () => {
  it.each([
    // fields, reading, value, placeholder, readonly, counter, confirm (null: none)
    ['typing', { select_user_answer: '草稿' }, false, '草稿', '请输入内容', false, '2/3000', true],
    ['empty', {}, false, '', '请输入内容', false, '0/3000', false],
    ['answered', { user_answer: '我的答案', select_user_answer: 'x' }, false, '我的答案', '请输入内容', true, '1/3000', null],
    ['reading mode', { select_user_answer: 'x' }, true, '', '', true, '0/3000', null],
  ])('%s', (_, fields, readingMode, value, placeholder, readonly, counter, blue) => {
    const w = card(textQ(fields), { readingMode })
    const box = w.find('textarea')
    expect(w.find('.q-text-label').text()).toBe('答题区')
    expect(box.element.value).toBe(value)
    expect(box.attributes('placeholder') ?? '').toBe(placeholder)
    expect(box.attributes('maxlength')).toBe('3000')
    expect(box.attributes('readonly') !== undefined).toBe(readonly)
    expect(w.find('.q-text-count').text()).toBe(counter)
    expect(confirmButton(w).exists()).toBe(blue !== null)
    if (blue !== null) expect(confirmButton(w).classes('is-ready')).toBe(blue)
  })

  it('reports typing and shows the model answer under "答案" once answered', async () => {
    const w = card(textQ())
    await w.find('textarea').setValue('写')
    expect(w.emitted('input')[0][0].detail.value).toBe('写')
    const answered = card(textQ({ user_answer: 'x' }))
    expect(sections(answered)[0]).toBe('answer')
    expect(answered.find('[data-section="answer"]').text()).toMatch(/答案\s*纠错\s*模型答案/)
  })
})

describe('the analysis block', () => {
  const full = choice({
    user_answer: 'C',
    hit_detail: '<p>押中了</p>',
    pure_explain: '<p>解析正文</p>',
    explain: '<p>旧解析</p>',
    expand_explain_content: '<p>其他</p>',
    update_content: '2026年修订',
    recite_book_point: { id: 5, title: '口诀标题' },
    mnemonic_content: '<p>口诀</p>',
    expand_title: '延伸',
    explain_video: 'v.mp4',
    comment_num: 3,
  })

  it('draws every section in order, with the discussion last', () => {
    const w = card(full, { showScore: true })
    expect(sections(w)).toEqual(['answer', 'hit', 'explain', 'mnemonic', 'expand', 'video'])
    expect(w.find('[data-section="explain"]').text()).toContain('解析正文')
    expect(w.find('[data-section="explain"]').text()).not.toContain('旧解析')
    expect(w.find('.q-fold-head').text()).toBe('其他选项解析')
    expect(w.find('.q-fold-body').exists()).toBe(false)
    expect(w.find('.q-update-line').text()).toBe('2026年修订')
    expect(w.find('[data-section="expand"]').text()).toBe('拓展：延伸')
    expect(w.find('.q-discussion-title').text()).toBe('考友评论(3)')
    expect(w.find('.q-anchor').attributes('id')).toBe('comment-anchor-11')
    const analysis = w.find('.q-analysis').element
    expect(analysis.lastElementChild.classList.contains('q-discussion')).toBe(true)
  })

  it.each([
    [false, ['understood', 'not-understood'], ['mnemonic-help', 'mnemonic-unhelp']],
    [true, ['rate', 'understood', 'not-understood'], ['rate', 'mnemonic-help', 'mnemonic-unhelp']],
  ])('show_score %s: feedback rows', (showScore, explainRow, mnemonicRow) => {
    const w = card(full, { showScore })
    const row = (name) =>
      w
        .find(`[data-section="${name}"]`)
        .findAll('.q-feedback-item')
        .map((b) => b.attributes('data-name'))
    expect(row('explain')).toEqual(explainRow)
    expect(row('mnemonic')).toEqual(mnemonicRow)
  })

  it('reports its buttons as named events with the subject', async () => {
    const w = card({ ...full, _explain_know: true, _expand_explain_show: true }, { showScore: true })
    const explain = w.find('[data-section="explain"]')
    const mnemonic = w.find('[data-section="mnemonic"]')
    await w.find('.q-answer-correction').trigger('click')
    await explain.find('.q-redo').trigger('click')
    await explain.find('.q-fold-head').trigger('click')
    await explain.find('[data-name="rate"]').trigger('click')
    await mnemonic.find('[data-name="rate"]').trigger('click')
    await mnemonic.find('[data-name="mnemonic-unhelp"]').trigger('click')
    await explain.find('.q-rich p').trigger('click')
    await w.find('.q-fold-body p').trigger('click')
    await w.find('[data-section="expand"]').trigger('click')
    await w.find('[data-section="video"]').trigger('click')
    expect(w.emitted('correction')[0][0].detail).toMatchObject({ errorType: 1, question: { id: 11 } })
    expect(w.emitted('redo')).toHaveLength(1)
    expect(w.emitted('fold')).toHaveLength(1)
    expect(w.emitted('rate').map(([e]) => e.detail.errorType)).toEqual([2, 4])
    expect(w.emitted('mnemonic-unhelp')).toHaveLength(1)
    expect(w.emitted('analysis-tap').map(([e]) => e.detail.kind)).toEqual(['explain', 'other-options'])
    expect(w.emitted('expand')).toHaveLength(1)
    expect(w.emitted('explain-video')[0][0].detail.url).toBe('v.mp4')
    expect(explain.find('[data-name="understood"]').classes('is-marked')).toBe(true)
    expect(w.find('.q-fold-body').text()).toBe('其他')
  })

  it('a picture in the analysis opens the viewer, not the text menu', async () => {
    const w = card(choice({ user_answer: 'B', pure_explain: '<p>看图<img src="/uploads/images/p.png"></p>' }))
    await w.find('[data-section="explain"] img').trigger('click')
    expect(w.emitted('image-tap')[0][0].detail).toMatchObject({ src: '/uploads/images/p.png', question: { id: 11 } })
    expect(w.emitted('analysis-tap')).toBeUndefined()
  })

  it('a mnemonic without text offers "查看记忆口诀"; no mnemonic, no expand, no video: none of them', async () => {
    const w = card(choice({ user_answer: 'B', pure_explain: 'x', recite_book_point_url: 'https://m/1' }))
    await w.find('[data-section="mnemonic"] .q-pill-button').trigger('click')
    expect(w.find('[data-section="mnemonic"] .q-pill-button').text()).toBe('查看记忆口诀')
    expect(w.emitted('mnemonic')).toHaveLength(1)
    expect(sections(card(choice({ user_answer: 'B' })))).toEqual(['answer'])
  })

  it('a discussion slot replaces the stand-in heading and keeps the anchor', () => {
    const w = mount(QuestionCard, {
      props: { question: choice({ user_answer: 'B' }) },
      slots: { discussion: '<div class="real-discussion">讨论</div>' },
    })
    expect(w.find('.real-discussion').exists()).toBe(true)
    expect(w.find('.q-discussion-title').exists()).toBe(false)
    expect(w.find('[data-anchor="comment-anchor-11"]').exists()).toBe(true)
  })
})

describe('media, sizes and the footer strip', () => {
  it('shows the audio row and the video entry for their addresses and reports taps', async () => {
    const q = choice({ audio_url: 'a.mp3', questionVideoUrl: 'q.mp4' })
    const w = card(q, { audio: { audio_current_url: 'a.mp3', audio_playing: true, audio_position: 65, audio_duration: 130 } })
    expect(w.find('.q-audio-time').text()).toBe('01:05 / 02:10')
    expect(w.find('.q-audio-toggle').attributes('data-icon')).toBe('pause')
    await w.find('.q-audio-toggle').trigger('click')
    await w.find('.q-video-entry').trigger('click')
    expect(w.emitted('audio-toggle')[0][0].detail.url).toBe('a.mp3')
    expect(w.emitted('play-video')[0][0].detail.url).toBe('q.mp4')
    expect(w.find('.q-video-entry').text()).toBe('播放题目视频')
    expect(card(choice()).find('.q-media').exists()).toBe(false)
  })

  it.each([
    [{ audio_current_url: 'b.mp3', audio_position: 9, audio_duration: 20 }, false, '00:00 / 00:00', 0],
    [{ audio_loading: true }, true, '加载中...', 0],
    [{ audio_completed: true, audio_position: 20, audio_duration: 20 }, true, '00:00 / 00:20', 0],
    [{ audio_position: 5, audio_duration: 20 }, true, '00:05 / 00:20', 25],
  ])('audio figures %j', (state, isCurrent, time, slider) => {
    expect(audioTimeText(state, isCurrent)).toBe(time)
    if (isCurrent) expect(audioSliderValue(state)).toBe(slider)
  })

  it.each([
    [1, false, 'k-font-1', 'q-footer-strip'],
    [3, true, 'k-font-3', 'q-footer-strip is-wide'],
    [7, false, 'k-font-1', 'q-footer-strip'],
  ])('font model %i, wide %s', (fontModel, isDesktopApp, fontClass, strip) => {
    const w = card(choice(), { fontModel, isDesktopApp })
    expect(w.classes()).toContain(fontClass)
    expect(w.find('.q-footer-strip').classes().join(' ')).toBe(strip)
  })
})

describe('scrolling', () => {
  const sized = (el, { scrollHeight, clientHeight, scrollTop }) => {
    Object.defineProperty(el, 'scrollHeight', { value: scrollHeight, configurable: true })
    Object.defineProperty(el, 'clientHeight', { value: clientHeight, configurable: true })
    el.scrollTop = scrollTop
  }
  it.each([
    [1000, 400, 499, false],
    [1000, 400, 500, true],
  ])('content %i, visible %i, scrolled %i: reach-bottom %s', async (scrollHeight, clientHeight, scrollTop, reached) => {
    const w = card(choice())
    sized(w.element, { scrollHeight, clientHeight, scrollTop })
    await w.trigger('scroll')
    expect(Boolean(w.emitted('reach-bottom'))).toBe(reached)
  })

  it('scrolls to its discussion anchor when the page names it', async () => {
    const w = card(choice({ user_answer: 'B' }))
    const calls = []
    w.element.scrollTo = (options) => calls.push(options)
    await w.setProps({ scrollTarget: 'comment-anchor-99' })
    await w.setProps({ scrollTarget: 'comment-anchor-11' })
    await new Promise((r) => setTimeout(r, 0))
    expect(calls).toHaveLength(1)
    expect(calls[0].behavior).toBe('smooth')
  })
})
