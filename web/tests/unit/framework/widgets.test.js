import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { h } from 'vue'
import { KImage, Pager, ScrollArea, TextField } from '../../../src/framework/widgets/index.js'

describe('horizontal pager', () => {
  const slides = () => [h('div', 'one'), h('div', 'two'), h('div', 'three')]
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowLeft', 1, 0],
    ['ArrowLeft', 0, null],
    ['ArrowRight', 2, null],
  ])('%s from %i', async (key, current, next) => {
    const wrapper = mount(Pager, { props: { current }, slots: { default: slides } })
    await wrapper.trigger('keydown', { key })
    if (next === null) expect(wrapper.emitted('change')).toBeUndefined()
    else expect(wrapper.emitted('change')[0][0]).toEqual({ detail: { current: next, source: 'key' } })
  })

  it('turns a page when dragged far enough sideways', async () => {
    const wrapper = mount(Pager, { props: { current: 1 }, slots: { default: slides } })
    Object.defineProperty(wrapper.element, 'clientWidth', { value: 400 })
    await wrapper.trigger('pointerdown', { clientX: 300 })
    await wrapper.trigger('pointermove', { clientX: 150 })
    await wrapper.trigger('pointerup')
    expect(wrapper.emitted('change')[0][0].detail).toEqual({ current: 2, source: 'touch' })
    expect(wrapper.find('.k-pager__track').attributes('style')).toContain('translateX(calc(-100% + 0px))')
  })
})

describe('scroll area', () => {
  it('reports reaching its end once per approach', async () => {
    const wrapper = mount(ScrollArea, { props: { lowerThreshold: 50 }, slots: { default: () => h('div', 'rows') } })
    Object.defineProperties(wrapper.element, { scrollHeight: { value: 1000 }, clientHeight: { value: 400 } })
    for (const top of [100, 560, 580, 200, 590]) {
      wrapper.element.scrollTop = top
      await wrapper.trigger('scroll')
    }
    expect(wrapper.emitted('scrolltolower')).toHaveLength(2)
  })

  it('pull-to-refresh asks for a refresh and shows it until the owner ends it', async () => {
    const wrapper = mount(ScrollArea, { props: { refresherEnabled: true }, slots: { default: () => h('div', 'rows') } })
    await wrapper.trigger('pointerdown', { clientY: 0 })
    await wrapper.trigger('pointermove', { clientY: 200 })
    await wrapper.trigger('pointerup')
    expect(wrapper.emitted('refresherrefresh')).toHaveLength(1)
    await wrapper.setProps({ refresherTriggered: true })
    expect(wrapper.find('.k-scroll__refresher .k-spinner').exists()).toBe(true)
    await wrapper.setProps({ refresherTriggered: false })
    expect(wrapper.find('.k-scroll__refresher .k-spinner').exists()).toBe(false)
  })
})

describe('text field', () => {
  it('cuts input at maxlength and reports confirm with the value', async () => {
    const wrapper = mount(TextField, { props: { maxlength: 4 } })
    const input = wrapper.find('input')
    await input.setValue('123456')
    expect(wrapper.emitted('update:modelValue').at(-1)).toEqual(['1234'])
    expect(wrapper.emitted('input').at(-1)[0]).toEqual({ detail: { value: '1234' } })
    await input.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('confirm')[0][0]).toEqual({ detail: { value: '1234' } })
  })
  it('is a text area when multiline', () => {
    expect(
      mount(TextField, { props: { multiline: true } })
        .find('textarea')
        .exists(),
    ).toBe(true)
  })
})

describe('image', () => {
  it.each([
    ['aspectFit', 'contain'],
    ['aspectFill', 'cover'],
    ['scaleToFill', 'fill'],
  ])('%s fits as %s', (mode, fit) => {
    const wrapper = mount(KImage, { props: { src: '/a.png', mode } })
    expect(wrapper.attributes('style')).toContain(`object-fit: ${fit}`)
  })
  it('draws a quiet placeholder without a source, never an image', () => {
    const wrapper = mount(KImage, { props: { src: '' } })
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.find('.k-image--placeholder').attributes('aria-hidden')).toBe('true')
  })
  it('puts the placeholder in the box of a picture that fails, and tries a new address', async () => {
    const wrapper = mount(KImage, { props: { src: '/broken.png', alt: '封面' } })
    await wrapper.find('img').trigger('error')
    expect(wrapper.emitted('error')[0][0]).toEqual({ detail: { errMsg: 'image load error' } })
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.find('.k-image--placeholder').attributes()).toMatchObject({ role: 'img', 'aria-label': '封面' })
    await wrapper.setProps({ src: '/other.png' })
    expect(wrapper.find('img').attributes('src')).toBe('/other.png')
  })
})
