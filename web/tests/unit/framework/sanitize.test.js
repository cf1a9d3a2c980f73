// @vitest-environment jsdom
// DOMPurify needs a complete HTML parser, which happy-dom does not have.
import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { sanitizeHtml } from '../../../src/framework/sanitize.js'

describe('rich-text sanitiser', () => {
  it.each([
    ['<p>ok<script>alert(1)</script></p>', '<p>ok</p>'],
    ['<img src="x.png" onerror="alert(1)">', '<img src="x.png">'],
    ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['<div onclick="steal()" style="color:red">t</div>', '<div style="color:red">t</div>'],
    ['<iframe src="https://evil.example"></iframe><style>body{display:none}</style>b', 'b'],
    ['<svg><script>alert(1)</script></svg>', '<svg></svg>'],
    ['<form action="x"><input name="a"></form>', '<input name="a">'],
  ])('%s', (html, clean) => {
    expect(sanitizeHtml(html)).toBe(clean)
  })

  it('keeps ordinary rich text and makes links inert', () => {
    expect(sanitizeHtml('<p><b>粗</b><img class="rich-img" src="http://127.0.0.1:27777/a.png"></p>')).toBe(
      '<p><b>粗</b><img class="rich-img" src="http://127.0.0.1:27777/a.png"></p>',
    )
    expect(sanitizeHtml('<a href="https://a.example/" target="_top">a</a>')).toBe(
      '<a href="https://a.example/" data-href="https://a.example/" rel="noopener noreferrer">a</a>',
    )
  })

  it('gives "" for nothing', () => {
    expect(sanitizeHtml(null)).toBe('')
  })

  it('runs nothing when rendered', async () => {
    const { default: RichText } = await import('../../../src/framework/widgets/RichText.vue')
    window.__pwned = false
    const wrapper = mount(RichText, {
      props: { nodes: '<img src="x" onerror="window.__pwned=true"><a href="https://a.example/">l</a>' },
      attachTo: document.body,
    })
    await nextTick()
    expect(wrapper.html()).not.toContain('onerror')
    await wrapper.find('a').trigger('click')
    expect(wrapper.emitted('linktap')[0][0]).toEqual({ detail: { href: 'https://a.example/' } })
    expect(window.__pwned).toBe(false)
    wrapper.unmount()
  })
})
