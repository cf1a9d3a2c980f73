import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { h } from 'vue'
import { Pager } from '../../../src/framework/widgets/index.js'

const drawn = (wrapper) => wrapper.findAll('.k-pager__slide').flatMap((slide, index) => (slide.element.children.length ? [index] : []))

describe('pager window', () => {
  it.each([
    [0, [0, 1]],
    [1, [0, 1, 2]],
    [500, [499, 500, 501]],
    [999, [998, 999]],
  ])('a thousand slides at %i draw only %j', (current, expected) => {
    const slide = vi.fn(({ index }) => h('p', `question ${index}`))
    const wrapper = mount(Pager, { props: { current, count: 1000 }, slots: { slide } })
    expect(wrapper.findAll('.k-pager__slide')).toHaveLength(1000)
    expect(drawn(wrapper)).toEqual(expected)
    expect(new Set(slide.mock.calls.map(([props]) => props.index))).toEqual(new Set(expected))
    expect(wrapper.find(`[data-index="${current}"]`).text()).toBe(`question ${current}`)
  })

  it('moves the window with the current slide and hides the neighbours from assistive tech', async () => {
    const wrapper = mount(Pager, { props: { current: 3, count: 10 }, slots: { slide: ({ index }) => h('p', String(index)) } })
    await wrapper.setProps({ current: 4 })
    expect(drawn(wrapper)).toEqual([3, 4, 5])
    expect(wrapper.find('[data-index="4"]').attributes('aria-hidden')).toBeUndefined()
    expect(wrapper.find('[data-index="5"]').attributes('aria-hidden')).toBe('true')
  })

  it('draws default-slot children (v-for, v-if) the same way', () => {
    const wrapper = mount(Pager, {
      props: { current: 2 },
      slots: { default: () => [h('div', 'a'), null, ...['b', 'c', 'd', 'e'].map((t) => h('div', t))] },
    })
    expect(wrapper.findAll('.k-pager__slide')).toHaveLength(5)
    expect(drawn(wrapper)).toEqual([1, 2, 3])
    expect(wrapper.find('[data-index="2"]').text()).toBe('c')
  })
})

describe('pager drags', () => {
  afterEach(() => vi.useRealTimers())

  async function drag(wrapper, points, pointerType = 'mouse') {
    const [first, ...rest] = points
    await wrapper.trigger('pointerdown', { clientX: first[0], clientY: first[1], pointerId: 1, pointerType })
    for (const [x, y] of rest) await wrapper.trigger('pointermove', { clientX: x, clientY: y, pointerId: 1, pointerType })
    const [x, y] = points.at(-1)
    await wrapper.trigger('pointerup', { clientX: x, clientY: y, pointerId: 1, pointerType })
  }

  it('reports the shift during a drag and at its end, mouse or touch', async () => {
    const wrapper = mount(Pager, { props: { current: 1, count: 3 }, slots: { slide: () => h('p', 'q') } })
    await drag(
      wrapper,
      [
        [200, 100],
        [190, 102],
        [170, 104],
      ],
      'touch',
    )
    expect(wrapper.emitted('transition').map(([e]) => e.detail)).toEqual([
      { dx: -10, dy: 2, pointerType: 'touch' },
      { dx: -30, dy: 4, pointerType: 'touch' },
    ])
    expect(wrapper.emitted('dragend')[0][0].detail).toEqual({ dx: -30, dy: 4, pointerType: 'touch' })
  })

  it.each([
    // points, turns to
    [
      [
        [300, 0],
        [150, 0],
      ],
      2,
    ],
    [
      [
        [100, 0],
        [250, 0],
      ],
      0,
    ],
    [
      [
        [300, 0],
        [250, 0],
      ],
      null,
    ], // too short
    [
      [
        [300, 0],
        [150, 200],
      ],
      null,
    ], // mostly vertical
  ])('a drag %j turns to %s', async (points, next) => {
    vi.useFakeTimers()
    const wrapper = mount(Pager, { props: { current: 1, count: 3 }, slots: { slide: () => h('p', 'q') } })
    Object.defineProperty(wrapper.element, 'clientWidth', { value: 400 })
    await drag(wrapper, points)
    if (next === null) expect(wrapper.emitted('change')).toBeUndefined()
    else expect(wrapper.emitted('change')[0][0].detail).toEqual({ current: next, source: 'touch' })
    if (next !== null) await wrapper.setProps({ current: next })
    vi.runAllTimers()
    expect(wrapper.emitted('animationfinish').at(-1)[0].detail).toEqual({ current: next ?? 1, source: 'touch' })
  })

  it('a jump made by the owner is not animated and settles without a source', async () => {
    vi.useFakeTimers()
    const wrapper = mount(Pager, { props: { current: 1, count: 1000 }, slots: { slide: () => h('p', 'q') } })
    await wrapper.setProps({ current: 700 })
    expect(wrapper.find('.k-pager__track').attributes('style')).toContain('transition: none')
    vi.runAllTimers()
    expect(wrapper.emitted('animationfinish').at(-1)[0].detail).toEqual({ current: 700, source: '' })
    expect(wrapper.emitted('change')).toBeUndefined()
  })

  it('a tap is not a drag and still reaches the slide; the click ending a drag does not', async () => {
    const tap = vi.fn()
    const wrapper = mount(Pager, { props: { current: 0, count: 2 }, slots: { slide: () => h('button', { onClick: tap }, 'A') } })
    const button = wrapper.find('[data-index="0"] button')
    await drag(wrapper, [
      [10, 10],
      [12, 11],
    ])
    await button.trigger('click')
    expect(wrapper.emitted('transition')).toBeUndefined()
    expect(tap).toHaveBeenCalledTimes(1)
    await drag(wrapper, [
      [10, 10],
      [10, 80],
    ])
    await button.trigger('click')
    expect(tap).toHaveBeenCalledTimes(1)
  })

  it('does not turn by dragging when touch is disabled', async () => {
    const wrapper = mount(Pager, { props: { current: 0, count: 2, disableTouch: true }, slots: { slide: () => h('p', 'q') } })
    Object.defineProperty(wrapper.element, 'clientWidth', { value: 400 })
    await drag(wrapper, [
      [300, 0],
      [100, 0],
    ])
    expect(wrapper.emitted('transition')).toBeUndefined()
    expect(wrapper.emitted('change')).toBeUndefined()
  })
})
