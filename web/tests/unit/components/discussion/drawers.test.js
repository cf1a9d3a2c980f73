// The writing drawers with the real components and a faked platform: the
// refusals, the order of create call and picture upload, what each reports.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, flushPromises } from '@vue/test-utils'
import { fakePlatform } from '../../helpers/platform.js'
import CommentCreateDrawer from '../../../../src/components/discussion/CommentCreateDrawer.vue'
import CommentReplyDrawer from '../../../../src/components/discussion/CommentReplyDrawer.vue'
import NoteDrawer from '../../../../src/components/notes/NoteDrawer.vue'
import CorrectionErrorDrawer from '../../../../src/components/feedback/CorrectionErrorDrawer.vue'

let fake
let log
const answers = {}
beforeEach(() => {
  log = []
  fake = fakePlatform({
    request: vi.fn(async ({ url, data }) => {
      const path = String(url).split('/api/')[1]
      log.push({ path, data: typeof data === 'string' ? Object.fromEntries(new URLSearchParams(data)) : data })
      return { data: answers[path] ?? { error_code: 0 }, statusCode: 200, header: {} }
    }),
    uploadFile: vi.fn(async ({ url, name, formData }) => {
      log.push({ path: String(url).split('/api/')[1], name, data: formData })
      return { data: JSON.stringify({ error_code: 0, data: { image_url: 'http://x/p.png' } }), statusCode: 200 }
    }),
  })
})
afterEach(() => {
  fake.restore()
  for (const k of Object.keys(answers)) delete answers[k]
  document.body.innerHTML = ''
})

async function open(component, context) {
  const wrapper = mount(component, { props: { show: false, context }, attachTo: document.body })
  await wrapper.setProps({ show: true })
  await flushPromises()
  return wrapper
}
const textarea = () => document.body.querySelector('textarea')
const submit = async () => {
  document.body.querySelector('.k-composer__submit').click()
  await flushPromises()
}
const type = async (value) => {
  textarea().value = value
  textarea().dispatchEvent(new Event('input'))
  await flushPromises()
}
const choosePicture = async () => {
  const input = document.body.querySelector('input[type=file]')
  const file = new File(['x'], 'a.png', { type: 'image/png' })
  Object.defineProperty(input, 'files', { value: [file], configurable: true })
  input.dispatchEvent(new Event('change'))
  await flushPromises()
}

describe('comment composer', () => {
  it('refuses an empty text, then creates the comment before uploading its picture', async () => {
    const wrapper = await open(CommentCreateDrawer, { questionId: '7', paramData: 'p', contextParams: { chapter_menu_id: 3 } })
    await type('   ')
    await submit()
    expect(log).toEqual([])
    answers['user_comments/create_comment'] = { error_code: 0, users_comment: { comment_id: '55', describe: '好' } }
    await type('好')
    await choosePicture()
    await submit()
    expect(log.map((e) => e.path)).toEqual(['user_comments/create_comment', 'user_comments/update_image'])
    expect(log[0].data).toMatchObject({ chapter_question_id: '7', param_data: 'p', describe: '好', chapter_menu_id: 3 })
    expect(log[1]).toMatchObject({ name: 'user_comment_image', data: { user_comment_id: '55' } })
    const created = wrapper.emitted('created')[0][0].detail
    expect(created.comment).toMatchObject({ comment_id: '55', image_url: 'http://x/p.png' })
    expect(wrapper.emitted('close')).toBeTruthy()
  })

  it('stays open on a refusal from the service', async () => {
    answers['user_comments/create_comment'] = { error_code: 1, error_reason: '不行' }
    const wrapper = await open(CommentCreateDrawer, { questionId: '7' })
    await type('好')
    await submit()
    expect(wrapper.emitted('close')).toBeFalsy()
    expect(fake && log.length).toBe(1)
  })
})

describe('reply drawer', () => {
  it.each([
    ['to a reply', { replyId: '9', replyUserId: '4' }, { parent_user_comment_reply_id: '9', reply_user_id: '4' }],
    ['to a reply whose id is "0"', { replyId: '0', replyUserId: '0' }, {}],
  ])('%s', async (_, ids, sent) => {
    await open(CommentReplyDrawer, { questionId: '7', commentId: '5', name: '甲', content: 'a  \n b', ...ids })
    expect(document.body.querySelector('.k-composer__line').textContent).toBe('回复 甲：a b')
    await type('同意')
    await submit()
    const data = log[0].data
    expect(data).toMatchObject({ chapter_question_id: '7', user_comment_id: '5', content: '同意', ...sent })
    if (!sent.reply_user_id) expect('reply_user_id' in data || 'parent_user_comment_reply_id' in data).toBe(false)
  })
})

describe('note editor', () => {
  it('an edited note without its picture sends del_image 1 and uploads nothing', async () => {
    const wrapper = await open(NoteDrawer, { questionId: '7', noteId: '12', initialText: '旧', initialPicture: 'http://x/old.png', buttonText: '更新' })
    document.body.querySelector('.k-pics__remove').click()
    await flushPromises()
    await submit()
    expect(log.map((e) => e.path)).toEqual(['user_notes/update_note'])
    expect(log[0].data).toMatchObject({ note_id: '12', describe: '旧', del_image: 1 })
    expect(wrapper.emitted('saved')[0][0].detail.note.image_url).toBe('')
  })

  it('an edited note keeping its picture sends no del_image', async () => {
    await open(NoteDrawer, { questionId: '7', noteId: '12', initialText: '旧', initialPicture: 'http://x/old.png' })
    await submit()
    expect(log.map((e) => e.path)).toEqual(['user_notes/update_note'])
    expect('del_image' in log[0].data).toBe(false)
  })

  it('detaching the quote saves a plain note', async () => {
    await open(NoteDrawer, { questionId: '7', noteType: 2, quotePlain: '解析', quoteRich: '<p>解析</p>' })
    document.body.querySelector('[data-quote] button').click()
    await flushPromises()
    expect(document.body.querySelector('[data-quote]')).toBeNull()
    await type('记')
    await submit()
    expect('refer_type' in log[0].data).toBe(false)
  })
})

describe('correction drawer', () => {
  it('a key point report with no kinds offered is sent with type 30 and its pictures numbered', async () => {
    answers['chapter_questions/correction_list'] = { error_code: 0, corrections: [] }
    answers['chapter_questions/correction'] = { error_code: 0, correction_question_id: 8, message: ['a', 'b'] }
    const wrapper = await open(CorrectionErrorDrawer, { errorType: 3, questionId: '7', pointId: '71', pointIndex: 0 })
    await type('没帮助')
    await choosePicture()
    await choosePicture()
    await submit()
    const sent = log.find((e) => e.path === 'chapter_questions/correction').data
    expect(sent).toMatchObject({ type: 30, chapter_point_id: '71', remark: '没帮助' })
    expect(log.filter((e) => e.path === 'chapter_questions/update_correction').map((e) => e.name)).toEqual(['correction_image1', 'correction_image2'])
    expect(wrapper.emitted('done')[0][0].detail).toMatchObject({ errorType: 3, pointIndex: 0, messages: ['a', 'b'] })
  })
})
