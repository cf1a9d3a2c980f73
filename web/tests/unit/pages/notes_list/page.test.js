// The notes browser with a faked service: title, paging and a return to
// page 1, the search parameters, an empty search, and editing and
// deleting through the dialogs.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import NotesPage from '../../../../src/pages/notes_list/index.vue'
import { useFakeService } from '../../helpers/fakeService.js'
import { mergeNotes, noteItem, notesTitle, searchParams, updateParams } from '../../../../src/pages/notes_list/model.js'

const service = useFakeService()
const { serve, open, toasts, sentTo } = service

const note = (n, extra = {}) => ({
  note_id: String(n),
  created_at_text: `t${n}`,
  describe: `笔记${n}`,
  chapter_question_content: `<p>题${n}</p>`,
  url: `app://questions/list?method=chapter_questions&q=${n}`,
  ...extra,
})
const pages = (sent) => {
  const page = Number(sent.page)
  return { error_code: 0, current_page: page, total_page: 3, user_notes: [note(page * 2 - 1), note(page * 2)] }
}

async function show(query = {}) {
  const titles = []
  const page = open(NotesPage)
  service.router.top = () => ({
    set title(value) {
      titles.push(value)
    },
  })
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return { page, titles }
}

describe('notes browser rules', () => {
  it.each([
    [{ title_name: 'A', title: 'B' }, 'A'],
    [{ title: 'B' }, 'B'],
    [{}, '笔记'],
  ])('title of %j', (query, title) => expect(notesTitle(query)).toBe(title))

  it.each([
    ['no search keeps the course', { course_id: '5' }, '', { course_id: '5', page: 1 }],
    ['a search clears the course', { course_id: '5' }, '口诀', { course_id: '', page: 1, note_content: '口诀' }],
  ])('%s', (_, params, search, expected) => expect(searchParams(params, 1, search)).toEqual(expected))

  it('reads a note under its other names', () => {
    expect(noteItem({ noteId: 3, createdAt: 'x', note_content: 'n', question_title: 'q', imageUrl: 'i' })).toEqual({
      id: '3',
      time: 'x',
      text: 'n',
      question: 'q',
      image: 'i',
      url: '',
    })
  })

  it('a later empty page keeps the held notes', () => {
    const held = [noteItem(note(1))]
    expect(mergeNotes(held, { current_page: 2, total_page: 2, user_notes: [] })).toEqual({ notes: held, hasNextPage: false })
    expect(mergeNotes(held, { current_page: 1, total_page: 2, user_notes: 'x' })).toEqual({ notes: [], hasNextPage: true })
  })

  it.each([
    ['without a picture', { id: '1', image: '' }, { note_id: '1', describe: 'x', del_image: 1 }],
    ['with a picture', { id: '1', image: 'a.png' }, { note_id: '1', describe: 'x' }],
  ])('an edit of a note %s', (_, n, expected) => expect(updateParams(n, 'x')).toEqual(expected))
})

describe('notes browser page', () => {
  it('pages down and starts again at page 1 when shown again', async () => {
    serve({ 'user_notes/search_list': pages })
    const { page, titles } = await show({ course_id: '7', title_name: '内科' })
    expect(titles).toEqual(['内科'])
    page.vm.onReachBottom()
    await flushPromises()
    page.vm.onReachBottom()
    await flushPromises()
    expect(page.vm.notes).toHaveLength(6)
    expect(page.text()).toContain('哎呀，已经到底了~')
    page.vm.onShow()
    await flushPromises()
    expect(page.vm.notes.map((n) => n.id)).toEqual(['1', '2'])
    expect(sentTo('user_notes/search_list').map((s) => [s.page, s.course_id])).toEqual([
      [1, '7'],
      [2, '7'],
      [3, '7'],
      [1, '7'],
    ])
  })

  it('a search without a match says so; clearing it sends the course again', async () => {
    serve({ 'user_notes/search_list': (sent) => (sent.note_content ? { error_code: 0, current_page: 1, total_page: 1, user_notes: [] } : pages(sent)) })
    const { page } = await show({ course_id: '7' })
    await page.find('.k-search__field').setValue('没有')
    await page.find('form').trigger('submit')
    await flushPromises()
    expect(toasts()).toEqual(['搜索无结果可重新输入关键词搜索'])
    expect(page.vm.notes).toEqual([])
    await page.find('.k-search__field').setValue('')
    await page.find('form').trigger('submit')
    await flushPromises()
    expect(sentTo('user_notes/search_list').map((s) => [s.course_id, s.note_content])).toEqual([
      ['7', undefined],
      ['', '没有'],
      ['7', undefined],
    ])
  })

  it('no control sits inside another: the note text opens the note, "..." offers only its actions', async () => {
    serve({ 'user_notes/search_list': pages })
    platform.showActionSheet = vi.fn(async () => Promise.reject(new Error('cancel')))
    const { page } = await show()
    const controls = page.findAll('button, a[href], [role="button"], [tabindex]')
    expect(controls.length).toBeGreaterThan(0)
    for (const control of controls) expect(control.element.parentElement.closest('button, a[href], [role="button"], [tabindex]')).toBeNull()
    const card = page.findAll('.note-card')[1]
    await card.find('.note-card__more').trigger('click')
    expect(platform.showActionSheet).toHaveBeenCalledTimes(1)
    expect(service.router.navigateTo).not.toHaveBeenCalled()
    await card.find('.note-card__text').trigger('click')
    await card.find('.note-card__question').trigger('click')
    await flushPromises()
    expect(service.router.navigateTo.mock.calls.map(([options]) => options.url)).toEqual([expect.stringContaining('q=2'), expect.stringContaining('q=2')])
  })

  it('edits and deletes through the dialogs', async () => {
    serve({
      'user_notes/search_list': pages,
      'user_notes/update_note': { error_code: 0 },
      'user_notes/delete_note': { error_code: 0, error_reason: '删除成功' },
    })
    platform.showActionSheet = vi.fn(async () => ({ tapIndex: 0 }))
    const { page } = await show()
    platform.showModal.mockResolvedValueOnce({ confirm: true, content: '   ' })
    await page.vm.noteActions(page.vm.notes[0])
    expect(toasts()).toEqual(['请输入笔记内容'])
    expect(sentTo('user_notes/update_note')).toEqual([])
    platform.showModal.mockResolvedValueOnce({ confirm: true, content: ' 新的笔记 ' })
    await page.vm.noteActions(page.vm.notes[0])
    await flushPromises()
    expect(sentTo('user_notes/update_note')).toEqual([expect.objectContaining({ note_id: '1', describe: '新的笔记', del_image: 1 })])
    expect(page.vm.notes[0].text).toBe('新的笔记')
    expect(platform.showModal.mock.calls[0][0]).toMatchObject({ title: '编辑笔记', editable: true, placeholderText: '请输入笔记内容', content: '笔记1' })
    platform.showActionSheet = vi.fn(async () => ({ tapIndex: 1 }))
    await page.vm.noteActions(page.vm.notes[0])
    await flushPromises()
    expect(platform.showModal.mock.calls.at(-1)[0]).toMatchObject({ title: '删除笔记', content: '确定删除这条笔记吗？', confirmText: '删除' })
    expect(page.vm.notes.map((n) => n.id)).toEqual(['2'])
    expect(toasts()).toEqual(['请输入笔记内容', '已更新', '删除成功'])
  })
})
