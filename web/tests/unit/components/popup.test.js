import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import Popup from '../../../src/components/Popup.vue'
import Drawer from '../../../src/components/Drawer.vue'
import { answerModal, overlayState, platform } from '../../../src/framework/platform/index.js'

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

  // A popup that opens by itself (nothing held the focus: the agreement at
  // first start) takes the focus on its panel, so no control shows a focus
  // ring before the learner has done anything; Tab goes on to the first.
  it('opened with nothing focused, the panel takes the focus', async () => {
    current = host()
    document.activeElement?.blur()
    current.show.value = true
    await nextTick()
    await nextTick()
    expect(document.activeElement).toBe(panel())
    press('Tab', { shiftKey: true })
    expect(document.activeElement.id).toBe('last')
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

// Two popups side by side on one page, named `early` (drawn first in the
// page) and `late`; each closes when it asks to, and says so.
function pair() {
  const shows = { early: ref(false), late: ref(false) }
  const closes = []
  const popup = (name) =>
    h(Popup, { show: shows[name].value, label: name, onClose: () => closes.push(name) && (shows[name].value = false) }, () => h('button', { id: name }, name))
  const wrapper = mount(() => h('div', [popup('early'), popup('late')]), { attachTo: document.body })
  const layer = (name) => Number(document.querySelector(`[aria-label="${name}"]`).parentElement.style.zIndex)
  return { wrapper, shows, closes, layer }
}

describe('popups opened from popups', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  // The image viewer (drawn early in the page) opened from the note list
  // (drawn later): whatever opens last is on top and closes first.
  it('the one opened last is on top, whatever their order in the page, and Escape closes it first', async () => {
    const { wrapper, shows, closes, layer } = pair()
    shows.late.value = true
    await nextTick()
    shows.early.value = true
    await nextTick()
    expect(layer('early')).toBeGreaterThan(layer('late'))
    press('Escape')
    await nextTick()
    expect(closes).toEqual(['early'])
    shows.early.value = true
    await nextTick()
    expect(layer('early')).toBeGreaterThan(layer('late'))
    wrapper.unmount()
  })

  // A dialog of the page (platform.showModal) asked for from a popup sits
  // above it, keeps its focus, and answers Escape before it.
  it('a dialog opened from a popup is above it and takes Escape first', async () => {
    const { wrapper, shows, closes, layer } = pair()
    shows.late.value = true
    await nextTick()
    await nextTick()
    const answer = platform.showModal({ title: '提示', content: '删除？' })
    expect(overlayState.modal).not.toBeNull()
    expect(layer('late')).toBeLessThan(900)
    const outside = document.createElement('button')
    document.body.append(outside)
    outside.focus()
    expect(document.activeElement).toBe(outside)
    press('Escape')
    await nextTick()
    expect(closes).toEqual([])
    answerModal(false)
    expect(await answer).toMatchObject({ confirm: false })
    wrapper.unmount()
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
