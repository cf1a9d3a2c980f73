// The answer card panel against a faked service: opening around the current
// position, loading later and earlier positions and stopping at either end,
// the panel's own message for "错题重做" without wrong answers, empty cells
// and the redo actions offered per exam mode.
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import CardPopup from '../../../../src/components/question/CardPopup.vue'
import { useFakeService } from '../../helpers/fakeService.js'

const service = useFakeService()
const { serve, open, sentTo } = service

const page = (from, to, current, total, extra = {}) => ({
  error_code: 0,
  card_list: Array.from({ length: to - from + 1 }, (_, i) => ({ answer_position: from + i, status: (from + i) % 3 === 0 ? 0 : 1, url: `u${from + i}` })),
  right_num: 5,
  error_num: 2,
  unfinish_num: 113,
  current_page: current,
  total_page: total,
  ...extra,
})
// the service's pages of 50 around a position
const byPosition = ({ current_position: p }) => {
  const n = Number(p)
  const index = Math.max(0, Math.ceil(n / 50) - 1)
  return page(index * 50 + 1, Math.min(index * 50 + 50, 120), index + 1, 3)
}
const PARAMS = { method: 'chapter_questions', exam_mode: 1, answer_position: 37 }
const numbers = () => [...document.body.querySelectorAll('.card-popup__circle')].map((b) => Number(b.dataset.position))

async function openCard(position = 37, { params = PARAMS, total = 120 } = {}) {
  const card = open(CardPopup)
  await card.vm.open({ params, paramData: 'PD', totalEntries: total, position })
  await flushPromises()
  return card
}

describe('answer card panel', () => {
  it('opening on position 37 of 120 asks for current_position 37 and marks 37', async () => {
    serve({ 'questions/card': byPosition })
    await openCard()
    expect(sentTo('questions/card')[0]).toMatchObject({ method: 'chapter_questions', current_position: 37, param_data: 'PD' })
    expect(document.body.querySelector('.card-popup__cell--current button').textContent.trim()).toBe('37')
    expect(document.body.querySelector('.card-popup__totals').textContent).toMatch(/累计答题 7\s*正确率 71\.43%/)
    expect(numbers()).toHaveLength(50)
  })

  it('later positions are appended until the last one is held; then nothing more is asked', async () => {
    serve({ 'questions/card': byPosition })
    const card = await openCard()
    card.vm.loadMore()
    await flushPromises()
    expect(sentTo('questions/card').at(-1).current_position).toBe(51)
    card.vm.loadMore()
    await flushPromises()
    expect(sentTo('questions/card').at(-1).current_position).toBe(101)
    expect(numbers().at(-1)).toBe(120)
    card.vm.loadMore()
    await flushPromises()
    expect(sentTo('questions/card')).toHaveLength(3)
  })

  it('with 100 of 101 held and more pages said to exist, 101 is asked; with 101 held nothing is', async () => {
    serve({ 'questions/card': (p) => (Number(p.current_position) > 100 ? page(101, 101, 3, 3) : page(51, 100, 2, 3)) })
    const card = await openCard(60, { total: 101 })
    card.vm.loadMore()
    await flushPromises()
    expect(sentTo('questions/card').at(-1).current_position).toBe(101)
    card.vm.setData({ hasNext: true })
    card.vm.loadMore()
    await flushPromises()
    expect(sentTo('questions/card')).toHaveLength(2)
    expect(card.vm.hasNext).toBe(false)
  })

  it('earlier positions are put in front without doubling; from 1 nothing is asked', async () => {
    serve({ 'questions/card': (p) => (Number(p.current_position) === 50 ? page(1, 55, 1, 3) : page(51, 100, 2, 3)) })
    const card = await openCard(60)
    card.vm.refresh()
    await flushPromises()
    expect(sentTo('questions/card').at(-1).current_position).toBe(50)
    expect(numbers()).toEqual(Array.from({ length: 100 }, (_, i) => i + 1))
    card.vm.setData({ hasPrevious: true })
    card.vm.refresh()
    await flushPromises()
    expect(sentTo('questions/card')).toHaveLength(2)
  })

  it('the wheel at the top counts down-turns too and loads earlier positions at 20', async () => {
    serve({ 'questions/card': (p) => (Number(p.current_position) === 50 ? page(1, 50, 1, 3) : page(51, 100, 2, 3)) })
    const card = await openCard(60)
    const grid = document.body.querySelector('.card-popup__grid')
    grid.dispatchEvent(new WheelEvent('wheel', { deltaY: 12 }))
    grid.dispatchEvent(new WheelEvent('wheel', { deltaY: -8 }))
    await flushPromises()
    expect(sentTo('questions/card').at(-1).current_position).toBe(50)
    expect(card.vm.$refs.grid.wheelSum).toBe(0)
  })

  it('a failed page keeps the grid as it was', async () => {
    serve({ 'questions/card': byPosition })
    const card = await openCard()
    serve({ 'questions/card': { error_code: 1 } })
    card.vm.loadMore()
    await flushPromises()
    expect(numbers()).toHaveLength(50)
    expect(card.vm.triggered).toBe(false)
  })

  it('"错题重做" without wrong answers shows "没有错题，无需重做" inside the panel for 1.8 s and stays open', async () => {
    serve({ 'questions/card': () => page(1, 10, 1, 1, { error_num: 0 }) })
    const card = await openCard(3)
    const redo = [...document.body.querySelectorAll('.card-popup__action')].find((b) => b.textContent === '错题重做')
    redo.click()
    await flushPromises()
    expect(document.body.querySelector('.card-popup__message').textContent).toBe('没有错题，无需重做')
    expect(card.emitted('redo-error')).toBeUndefined()
    await vi.advanceTimersByTimeAsync(1700)
    expect(document.body.querySelector('.card-popup__message')).not.toBeNull()
    await vi.advanceTimersByTimeAsync(200)
    expect(document.body.querySelector('.card-popup__message')).toBeNull()
    expect(document.body.querySelector('.card-popup')).not.toBeNull()
  })

  it('an entry with status 2 is an empty cell that does not jump; a number closes the panel and reports it', async () => {
    serve({
      'questions/card': () => ({
        ...page(1, 3, 1, 1),
        card_list: [
          { answer_position: 1, status: 2, url: 'a' },
          { answer_position: 2, status: -1, url: 'b' },
        ],
      }),
    })
    const card = await openCard(1)
    const [empty, open2] = document.body.querySelectorAll('.card-popup__circle')
    expect(empty.textContent.trim()).toBe('')
    empty.click()
    expect(card.emitted('select')).toBeUndefined()
    open2.click()
    await flushPromises()
    expect(card.emitted('select')[0][0].detail.entry.url).toBe('b')
    expect(document.body.querySelector('.card-popup')).toBeNull()
  })

  it.each([
    [{ method: 'chapter_questions', exam_mode: 6 }, []],
    [{ method: 'chapter_questions', exam_mode: 0 }, []],
    [{ method: 'user_questions', exam_mode: 1 }, ['清空重做']],
    [{ method: 'year_questions', exam_mode: 2 }, ['错题重做', '清空重做']],
  ])('actions offered for %j', async (params, shown) => {
    serve({ 'questions/card': () => page(1, 5, 1, 1) })
    await openCard(1, { params })
    expect([...document.body.querySelectorAll('.card-popup__action')].map((b) => b.textContent)).toEqual(shown)
  })

  it('without a method nothing is asked', async () => {
    await openCard(1, { params: { exam_mode: 1 } })
    expect(sentTo('questions/card')).toEqual([])
  })
})
