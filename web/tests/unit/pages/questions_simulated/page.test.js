// The exam page with a faked service: windows (is_paging, appending at the
// first new question, answer_position of the next window), the count-down
// restarted from every answer (also a failed one), answering without judging,
// the hand-in check and the hand-in, and the card's hand-in without the check.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import { useFakeService } from '../../helpers/fakeService.js'
import ExamPage from '../../../../src/pages/questions_simulated/index.vue'
import { examClock } from '../../../../src/components/question/session/card.js'

const service = useFakeService()
const { serve, toasts, sentTo } = service

const question = (index, extra = {}) => ({
  id: 500 + index,
  index,
  style_type: 'ATEST',
  style_name: '单选题',
  answer: 'A',
  chapter_menu_name: '内科学',
  selected_items: [
    { option: 'A', content: '甲' },
    { option: 'B', content: '乙' },
  ],
  ...extra,
})
const LIST = (from, to, more = {}) => ({
  error_code: 0,
  chapter_questions: Array.from({ length: to - from + 1 }, (_, i) => question(from + i)),
  total_entries: 100,
  current_page: Math.floor(from / 20) + 1,
  total_page: 5,
  param_data: 'PD',
  examination_name: '2021年真题',
  remaining_time_exam: 3725,
  ...more,
})
const QUERY = { method: 'simulated_examination_questions', exam_mode: '3', sitting_id: '7' }

let ticks
function useFakeClock() {
  ticks = new Map()
  let next = 1
  examClock.setInterval = (fn) => {
    ticks.set(next, fn)
    return next++
  }
  examClock.clearInterval = (id) => ticks.delete(id)
}
const tick = () => [...ticks.values()].forEach((fn) => fn())

async function openExam(query = QUERY) {
  useFakeClock()
  platform.setStorageSync('device_sid_0', '10001sabc')
  const page = service.open(ExamPage)
  page.vm.onLoad(query)
  page.vm.onShow()
  await flushPromises()
  return page
}
const number = (page) => page.vm.current_question_index

describe('windows and the count-down', () => {
  it('the first load sends is_paging 1 and the count-down starts from the service figure', async () => {
    serve({ 'questions/list': LIST(0, 19) })
    const page = await openExam()
    expect(sentTo('questions/list')[0]).toMatchObject({ ...QUERY, is_paging: 1 })
    expect(page.vm.countdownTime).toBe('01:02:05')
    tick()
    expect(page.vm.countdownTime).toBe('01:02:04')
    await flushPromises()
    expect(page.find('[data-countdown]').text()).toBe('01:02:04')
  })

  it('"下一题" on question 20 of 100 loads 21 to 40 with answer_position 21 and makes 21 current; one count-down runs', async () => {
    serve({ 'questions/list': (sent) => (Number(sent.answer_position) === 21 ? LIST(20, 39, { remaining_time_exam: 600 }) : LIST(0, 19)) })
    const page = await openExam()
    page.vm.setCurrent(19)
    page.vm.next()
    await flushPromises()
    expect(sentTo('questions/list').at(-1)).toMatchObject({ answer_position: 21, is_paging: 1 })
    expect(number(page)).toBe(21)
    expect(page.vm.questions_data.chapter_questions).toHaveLength(40)
    expect(ticks.size).toBe(1)
    expect(page.vm.countdownTime).toBe('00:10:00')
  })

  it('a failed load shows its reason, keeps the window and restarts from that answer (00:00:00 without a figure)', async () => {
    serve({ 'questions/list': LIST(0, 19) })
    const page = await openExam()
    serve({ 'questions/list': { error_code: 1, error_reason: '本场考试已交卷' } })
    page.vm.setCurrent(19)
    page.vm.next()
    await flushPromises()
    expect(toasts()).toContain('本场考试已交卷')
    expect(page.vm.questions_data.chapter_questions).toHaveLength(20)
    expect(page.vm.countdownTime).toBe('00:00:00')
    expect(ticks.size).toBe(1)
  })

  it('a query without method: "暂无试题！" and nothing is sent', async () => {
    await openExam({ exam_mode: '3' })
    expect(toasts()).toEqual(['暂无试题！'])
    expect(sentTo('questions/list')).toEqual([])
  })

  it('exam_mode 4 hides "答题卡"', async () => {
    serve({ 'questions/list': LIST(0, 19) })
    const page = await openExam({ ...QUERY, exam_mode: '4' })
    expect(page.findAll('.qs-footer__button').map((b) => b.text())).toEqual(['上一题', '收藏', '下一题'])
  })
})

describe('answering without judging', () => {
  it('a wrong single choice is sent, stays blue and moves on after 300 ms; a second tap is refused', async () => {
    serve({ 'questions/list': LIST(0, 19), 'questions/answer_question': { error_code: 0 } })
    const page = await openExam()
    await page.find('.q-card [data-option="B"]').trigger('click')
    await flushPromises()
    expect(sentTo('questions/answer_question')[0]).toMatchObject({ answer: 'B', answer_position: 0, chapter_question_id: 500, param_data: 'PD' })
    expect(page.find('.q-card [data-option="B"]').classes()).toContain('active')
    expect(page.findAll('.q-card .error_active, .q-card .q-analysis')).toHaveLength(0)
    vi.advanceTimersByTime(300)
    expect(number(page)).toBe(2)
    page.vm.setCurrent(0)
    page.vm.checkAnswer({ detail: { option: { option: 'A' }, styleType: 'ATEST', subIndex: 0 } })
    expect(toasts()).toContain('本题已答，不可更改答案')
  })

  it('a BTEST whose answer has one letter is answered slot by slot and confirmed', async () => {
    const btest = question(0, { style_type: 'BTEST', answer: 'A', test_items: [{ title: '一' }, { title: '二' }] })
    serve({ 'questions/list': LIST(0, 0, { chapter_questions: [btest] }), 'questions/answer_question': { error_code: 0 } })
    const page = await openExam()
    page.vm.checkAnswer({ detail: { option: { option: 'B' }, styleType: 'BTEST', subIndex: 1 } })
    page.vm.checkAnswer({ detail: { option: { option: 'A' }, styleType: 'BTEST', subIndex: 0 } })
    expect(sentTo('questions/answer_question')).toEqual([])
    page.vm.answerQuestion()
    await flushPromises() // the journal keeps the answer before it leaves
    expect(sentTo('questions/answer_question')[0].answer).toBe('A,B')
  })

  it('a text answer stops at 500 characters', async () => {
    serve({ 'questions/list': LIST(0, 0, { chapter_questions: [question(0, { style_type: 'JDTEST', answer: '' })] }) })
    const page = await openExam()
    page.vm.inputAnswer('字'.repeat(500))
    expect(page.vm.questions_current.select_user_answer).toHaveLength(500)
    page.vm.inputAnswer('字'.repeat(501))
    expect(page.vm.questions_current.select_user_answer).toHaveLength(500)
  })
})

describe('the hand-in', () => {
  const atEnd = async () => {
    serve({ 'questions/list': LIST(80, 99, { current_page: 5 }), 'simulated_examination_papers/submission_inspection': { error_code: 0, not_done_num: 3 } })
    const page = await openExam()
    page.vm.setCurrent(19)
    return page
  }

  it('on question 100 "下一题" asks with the unanswered count; after "取消" it asks again', async () => {
    const page = await atEnd()
    platform.showModal.mockResolvedValue({ confirm: false, cancel: true })
    page.vm.next()
    await flushPromises()
    expect(platform.showModal).toHaveBeenLastCalledWith(
      expect.objectContaining({ title: '温馨提示', content: '有3道题没做，确定交卷吗？', confirmText: '交卷', cancelText: '取消' }),
    )
    page.vm.next()
    await flushPromises()
    expect(sentTo('simulated_examination_papers/submission_inspection')).toHaveLength(2)
    expect(sentTo('simulated_examination_papers/hand_examination_paper')).toEqual([])
  })

  it('"交卷" hands in and the result replaces the exam page', async () => {
    const page = await atEnd()
    serve({ 'simulated_examination_papers/hand_examination_paper': { error_code: 0, url: 'app://simulated_examination_paper/complete_result?sitting_id=7' } })
    platform.showModal.mockResolvedValue({ confirm: true, cancel: false })
    page.vm.next()
    await flushPromises()
    expect(sentTo('simulated_examination_papers/hand_examination_paper')[0]).toMatchObject({ sitting_id: '7', param_data: 'PD' })
    expect(service.router.redirectTo.mock.calls[0][0].url).toBe('/pages/simulated_exam_result/index?sitting_id=7')
  })

  it('a refused hand-in shows the reason and keeps the exam', async () => {
    const page = await atEnd()
    serve({ 'simulated_examination_papers/hand_examination_paper': { error_code: 1, error_reason: '本场考试已交卷' } })
    await page.vm.submitPaper()
    expect(toasts()).toContain('本场考试已交卷')
    expect(service.router.redirectTo).not.toHaveBeenCalled()
  })

  it('"交卷并查看结果" on the card hands in without the check', async () => {
    const page = await atEnd()
    serve({
      // pages of 50 around the asked position, of 100
      'questions/card': ({ current_position: p }) => {
        const from = Math.floor((Number(p) - 1) / 50) * 50 + 1
        const card_list = Array.from({ length: 50 }, (_, i) => ({ answer_position: from + i, status: from + i === 100 ? 1 : -1, url: `u${from + i}` }))
        return { error_code: 0, card_list, right_num: 1, error_num: 0 }
      },
      'simulated_examination_papers/hand_examination_paper': { error_code: 0, url: 'app://simulated_examination_paper/complete_result?sitting_id=7' },
    })
    page.vm.showCardPop()
    await flushPromises()
    expect(sentTo('questions/card')[0]).toMatchObject({ current_position: 100, param_data: 'PD' })
    // nothing lies beyond 100: no further request
    expect(sentTo('questions/card')).toHaveLength(1)
    expect(document.body.querySelector('.exam-card__total').textContent).toBe('累计答题 1')
    document.body.querySelector('.exam-card__hand-in').click()
    await flushPromises()
    expect(sentTo('simulated_examination_papers/submission_inspection')).toEqual([])
    expect(sentTo('simulated_examination_papers/hand_examination_paper')).toHaveLength(1)
  })
})
