import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import Popup from '../../../src/components/Popup.vue'
import Drawer from '../../../src/components/Drawer.vue'

// A page with an opener button and a popup of two buttons; the popup closes
// whenever it asks to.
function host({ placement = 'center', closeOnEscape = true, widget = Popup, inner = null } = {}) {
  const show = ref(false)
  const closes = []
  const Host = defineComponent({
    setup() {
      return () =>
        h('div', [
          h('button', { id: 'opener', onClick: () => (show.value = true) }, 'open'),
          h(
            widget,
            {
              show: show.value,
              placement,
              closeOnEscape,
              label: '测试',
              onClose: (event) => {
                closes.push(event.detail.source)
                show.value = false
              },
            },
            { default: () => [h('button', { id: 'first' }, '一'), h('button', { id: 'last' }, '二'), inner?.()] },
          ),
        ])
    },
  })
  const wrapper = mount(Host, { attachTo: document.body })
  return { wrapper, show, closes }
}

async function openFrom(wrapper) {
  const opener = wrapper.find('#opener').element
  opener.focus()
  opener.click()
  await nextTick()
  await nextTick()
  return opener
}

const panel = () => document.body.querySelector('.k-popup__panel')
const press = (key, options = {}) => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, ...options }))

describe('popup', () => {
  let current
  afterEach(() => {
    current?.wrapper.unmount()
    document.body.innerHTML = ''
  })

  it('draws at the end of the body with a mask, in the asked placement', async () => {
    current = host({ placement: 'bottom' })
    await openFrom(current.wrapper)
    const mask = document.body.querySelector('.k-popup')
    expect(mask.parentElement).toBe(document.body)
    expect(mask.classList.contains('k-popup--bottom')).toBe(true)
    expect(panel().getAttribute('role')).toBe('dialog')
    expect(panel().getAttribute('aria-modal')).toBe('true')
  })

  it('Escape closes and focus goes back to the opener', async () => {
    current = host()
    const opener = await openFrom(current.wrapper)
    expect(document.activeElement.id).toBe('first')
    press('Escape')
    await nextTick()
    expect(current.closes).toEqual(['escape'])
    expect(panel()).toBeNull()
    expect(document.activeElement).toBe(opener)
  })

  it('Escape is ignored when the popup may not be closed that way', async () => {
    current = host({ closeOnEscape: false })
    await openFrom(current.wrapper)
    press('Escape')
    await nextTick()
    expect(current.closes).toEqual([])
    expect(panel()).not.toBeNull()
  })

  it('a tap on the mask closes, a tap on the panel does not', async () => {
    current = host()
    await openFrom(current.wrapper)
    panel().click()
    await nextTick()
    expect(current.closes).toEqual([])
    document.body.querySelector('.k-popup').click()
    await nextTick()
    expect(current.closes).toEqual(['mask'])
  })

  it('keeps Tab and Shift+Tab inside the panel and pulls stray focus back', async () => {
    current = host()
    const opener = await openFrom(current.wrapper)
    document.getElementById('last').focus()
    press('Tab')
    expect(document.activeElement.id).toBe('first')
    press('Tab', { shiftKey: true })
    expect(document.activeElement.id).toBe('last')
    opener.focus()
    expect(document.activeElement.id).toBe('first')
  })

  it('locks the page scroll while open', async () => {
    current = host()
    await openFrom(current.wrapper)
    expect(document.documentElement.hasAttribute('data-k-scroll-locked')).toBe(true)
    press('Escape')
    await nextTick()
    expect(document.documentElement.hasAttribute('data-k-scroll-locked')).toBe(false)
  })

  it('with two open, Escape closes only the top one', async () => {
    const innerShow = ref(true)
    const innerCloses = []
    current = host({
      inner: () =>
        h(
          Popup,
          {
            show: innerShow.value,
            onClose: () => {
              innerCloses.push('x')
              innerShow.value = false
            },
          },
          () => h('button', { id: 'inner' }, '三'),
        ),
    })
    await openFrom(current.wrapper)
    await nextTick()
    document.getElementById('inner').focus()
    press('Escape')
    await nextTick()
    expect(innerCloses).toEqual(['x'])
    expect(current.closes).toEqual([])
    expect(document.documentElement.hasAttribute('data-k-scroll-locked')).toBe(true)
    press('Escape')
    await nextTick()
    expect(current.closes).toEqual(['escape'])
  })
})

describe('drawer', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  it('slides from the right with a title and a close button that closes it', async () => {
    const { wrapper, closes } = host({ widget: Drawer, placement: 'right' })
    const opener = await openFrom(wrapper)
    expect(document.body.querySelector('.k-popup--right')).not.toBeNull()
    expect(document.activeElement.getAttribute('aria-label')).toBe('关闭')
    document.activeElement.click()
    await nextTick()
    expect(closes).toEqual(['button'])
    expect(document.activeElement).toBe(opener)
    wrapper.unmount()
  })
})
