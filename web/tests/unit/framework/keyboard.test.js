import { describe, it, expect, afterEach } from 'vitest'
import { installKeyboardActivation } from '../../../src/framework/keyboard.js'

describe('keyboard activation of role="button" elements', () => {
  let remove = () => {}
  afterEach(() => {
    remove()
    document.body.innerHTML = ''
  })

  function setUp(html) {
    document.body.innerHTML = html
    remove = installKeyboardActivation(document)
    const element = document.body.firstElementChild
    const seen = { clicks: 0, ownEnter: 0 }
    element.addEventListener('click', () => (seen.clicks += 1))
    element.addEventListener('keydown', (e) => e.key === 'Enter' && (seen.ownEnter += 1))
    return { element, seen }
  }
  const press = (element, key, extra = {}) => element.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }))

  it.each([
    ['Enter on a role="button" card', '<div role="button" tabindex="0">卡片</div>', 'Enter', {}, 1],
    ['Space on a role="checkbox" tick', '<span role="checkbox" tabindex="0"></span>', ' ', {}, 1],
    ['Enter on a native button (the browser clicks it itself)', '<button type="button" role="switch">夜间</button>', 'Enter', {}, 0],
    ['another key', '<div role="button" tabindex="0">卡片</div>', 'a', {}, 0],
    ['Enter with Ctrl', '<div role="button" tabindex="0">卡片</div>', 'Enter', { ctrlKey: true }, 0],
    ['a held key repeating', '<div role="button" tabindex="0">卡片</div>', 'Enter', { repeat: true }, 0],
    ['a disabled role="button"', '<div role="button" aria-disabled="true" tabindex="0">卡片</div>', 'Enter', {}, 0],
    ['an element without a role', '<div tabindex="0">文字</div>', 'Enter', {}, 0],
  ])('%s', (_, html, key, extra, clicks) => {
    const { element, seen } = setUp(html)
    press(element, key, extra)
    expect(seen.clicks).toBe(clicks)
  })

  it('clicks once, ahead of a page handler for Enter on the same element, and keeps Space from scrolling', () => {
    const { element, seen } = setUp('<div role="button" tabindex="0">卡片</div>')
    press(element, 'Enter')
    expect(seen).toEqual({ clicks: 1, ownEnter: 0 })
    expect(press(element, ' ')).toBe(false)
  })

  it('stops when removed', () => {
    const { element, seen } = setUp('<div role="button" tabindex="0">卡片</div>')
    remove()
    press(element, 'Enter')
    expect(seen.clicks).toBe(0)
  })
})
