import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { btestSlot, keyAction, keyLetter } from '../../../../src/core/study/keys.js'
import BtestArea from '../../../../src/components/question/BtestArea.vue'
import OptionList from '../../../../src/components/question/OptionList.vue'

const body = document.createElement('div')
const field = (tag, type) => {
  const el = document.createElement(tag)
  if (type) el.setAttribute('type', type)
  return el
}
const press = (key, extra = {}) => ({ key, target: body, ...extra })
const choice = { letters: ['A', 'B', 'C', 'D'], kind: 'choice', canConfirm: true }
const btest = { letters: ['A', 'B', 'C'], kind: 'btest', canConfirm: true, btest: { answers: ['A', ''], subCount: 3, focused: null } }

describe('key map', () => {
  it.each([
    ['a', choice, { type: 'choose', letter: 'A' }],
    ['D', choice, { type: 'choose', letter: 'D' }],
    ['3', choice, { type: 'choose', letter: 'C' }],
    ['5', choice, null],
    ['e', choice, null],
    ['b', btest, { type: 'choose', letter: 'B', subIndex: 1 }],
    ['b', { ...btest, btest: { ...btest.btest, focused: 2 } }, { type: 'choose', letter: 'B', subIndex: 2 }],
    ['a', { letters: [], kind: 'text' }, null],
    ['Enter', choice, { type: 'confirm' }],
    ['Enter', { ...choice, canConfirm: false }, null],
    ['ArrowLeft', choice, { type: 'prev' }],
    ['ArrowRight', choice, { type: 'next' }],
    ['Escape', choice, null],
    ['Escape', { ...choice, panelOpen: true }, { type: 'close' }],
    ['Escape', { ...choice, helpOpen: true }, { type: 'close' }],
    ['?', choice, { type: 'help' }],
    ['?', { ...choice, helpOpen: true }, { type: 'help' }],
    ['?', { ...choice, panelOpen: true }, null],
    ['a', { ...choice, panelOpen: true }, null],
    ['ArrowRight', { ...choice, helpOpen: true }, null],
  ])('%s with %j', (key, context, expected) => {
    expect(keyAction(press(key), context)).toEqual(expected)
  })

  it.each([
    ['a text box', field('input')],
    ['a search box', field('input', 'search')],
    ['a text area', field('textarea')],
    ['an editable element', Object.assign(field('div'), { contentEditable: 'true' })],
  ])('no key acts while %s has focus', (_, target) => {
    for (const key of ['a', '1', 'Enter', 'ArrowRight', 'Escape', '?']) {
      expect(keyAction(press(key, { target }), { ...choice, panelOpen: key === 'Escape' })).toBeNull()
    }
  })

  it.each([
    ['with Ctrl', { ctrlKey: true }],
    ['with Alt', { altKey: true }],
    ['while composing', { isComposing: true }],
    ['already handled', { defaultPrevented: true }],
    ['held down', { repeat: true }],
  ])('a letter %s does nothing', (_, extra) => {
    expect(keyAction(press('a', extra), choice)).toBeNull()
  })

  // Tab reaches the answer's own controls (a BTEST's letters, the option
  // rows); Enter there confirms, as the keys panel says, and Space still
  // presses the control.
  it.each([
    ['a BTEST letter', BtestArea, '.q-btest-letter', btest],
    ['an option row', OptionList, '.q-option', choice],
  ])('Enter on %s confirms the answer', (_, component, selector, context) => {
    const question = { style_type: 'BTEST', selected_items: [{ option: 'A' }, { option: 'B' }], test_items: [{ title: '甲' }, { title: '乙' }] }
    const view = mount(component, { props: { question } })
    const target = view.find(selector).element
    expect(keyAction(press('Enter', { target }), context)).toEqual({ type: 'confirm' })
    expect(keyAction(press(' ', { target }), context)).toBeNull()
    expect(keyAction(press('Enter', { target }), { ...context, canConfirm: false })).toBeNull()
    view.unmount()
  })

  it("Enter on a focused button is the button's own", () => {
    expect(keyAction(press('Enter', { target: field('button') }), choice)).toBeNull()
    expect(keyAction(press('a', { target: field('button') }), choice)).toEqual({ type: 'choose', letter: 'A' })
  })

  it.each([
    ['h', 'H'],
    ['8', 'H'],
    ['0', ''],
    ['9', ''],
    ['Enter', ''],
    ['ab', ''],
  ])('letter of %s is %s', (k, l) => expect(keyLetter(k)).toBe(l))
  it.each([
    [['A', 'B', 'C'], 3, null, 2],
    [['A', '', 'C'], 3, undefined, 1],
    [[], 2, 1, 1],
    [[], 2, 5, 0],
  ])('BTEST slot of %j (%s sub-items, focus %s) is %s', (answers, n, focused, slot) => expect(btestSlot(answers, n, focused)).toBe(slot))
})
