// @vitest-environment jsdom
// DOMPurify needs a complete HTML parser, which happy-dom does not have.
import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { sanitizeHtml, setRichResourceRule } from '../../../src/framework/sanitize.js'
import { richResourceAddress } from '../../../src/core/config/images.js'

// The client's own rule, as the app installs it at launch.
const withClientRule = () => setRichResourceRule((address) => richResourceAddress(address))
const RELAYED = 'http://127.0.0.1:27777/proxy/image?url='
const relayed = (address) => RELAYED + encodeURIComponent(address)

describe('rich-text sanitiser', () => {
  afterEach(() => setRichResourceRule(null))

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
    withClientRule()
    expect(sanitizeHtml('<p><b>粗</b><img class="rich-img" src="http://127.0.0.1:27777/a.png"></p>')).toBe(
      '<p><b>粗</b><img class="rich-img" src="http://127.0.0.1:27777/a.png"></p>',
    )
    expect(sanitizeHtml('<a href="https://a.example/" target="_top">a</a>')).toBe(
      '<a href="https://a.example/" data-href="https://a.example/" rel="noopener noreferrer">a</a>',
    )
  })

  // Text that would make the page fetch from an address of the writer's
  // choosing: styles that fetch lose those declarations (the rest stays),
  // resources go through the relay's image route (its allow-list decides)
  // or are dropped, and nothing names the outside host any other way.
  it.each([
    ['a url() in a style', '<div style="background-image:url(http://evil.example/a.png); color: red">t</div>', ['color: red', '>t</div>']],
    ['an escaped url()', '<div style="background:\\75 rl(http://evil.example/a.png)">t</div>', ['<div>t</div>']],
    ['image-set()', '<div style="background-image:image-set(\'http://evil.example/a.png\' 1x)">t</div>', ['<div>t</div>']],
    [
      'a cursor, a list marker, a border image',
      '<p style="cursor:url(//evil.example/c.cur),auto;list-style-image:url(//evil.example/l.png);border-image:url(//evil.example/b.png) 30">t</p>',
      ['>t</p>'],
    ],
    [
      'an import and old behaviours',
      '<p style="@import \'http://evil.example/s.css\'; behavior:url(x.htc); -moz-binding:url(http://evil.example/b.xml)">t</p>',
      ['<p>t</p>'],
    ],
    ['a picture elsewhere', '<img src="http://evil.example/a.png">', [`src="${relayed('http://evil.example/a.png')}"`]],
    [
      'a scheme-relative picture with a srcset',
      '<img src="//evil.example/a.png" srcset="http://evil.example/b.png 2x">',
      [`src="${relayed('http://evil.example/a.png')}"`],
    ],
    [
      'a picture for the viewer',
      '<img src="data:image/png;base64,AAAA" data-preview-url="https://evil.example/big.png">',
      ['src="data:image/png;base64,AAAA"', `data-preview-url="${relayed('http://evil.example/big.png')}"`],
    ],
    [
      'a table background',
      '<table background="http://evil.example/a.png"><tbody><tr><td>x</td></tr></tbody></table>',
      [`background="${relayed('http://evil.example/a.png')}"`],
    ],
    [
      'a video and its poster',
      '<video src="http://evil.example/v.mp4" poster="http://evil.example/p.png"></video>',
      [relayed('http://evil.example/v.mp4'), relayed('http://evil.example/p.png')],
    ],
    [
      'an SVG image and a paint from elsewhere',
      '<svg><image href="http://evil.example/a.png"></image><rect fill="url(http://evil.example/p.svg#g)"></rect></svg>',
      [`href="${relayed('http://evil.example/a.png')}"`, '<rect></rect>'],
    ],
    ['a link that pings', '<a href="https://a.example/" ping="http://evil.example/p" target="_blank">a</a>', ['data-href="https://a.example/"']],
    ['a data address that is not a picture', '<img src="data:text/html,<b>x</b>">', ['<img>']],
    ["the relay's own picture", '<img src="http://127.0.0.1:27777/uploads/images/x.png">', ['src="http://127.0.0.1:27777/uploads/images/x.png"']],
  ])('%s', (_, html, kept) => {
    withClientRule()
    const clean = sanitizeHtml(html)
    for (const piece of kept) expect(clean).toContain(piece)
    const elsewhere = clean.split(/http:\/\/127\.0\.0\.1:27777\/proxy\/image\?url=[^"\s]*/).join('')
    expect(elsewhere).not.toMatch(/evil|ping=|srcset|target=/)
  })

  it("without the client's rule only the page's own resources load", () => {
    expect(sanitizeHtml('<img src="http://evil.example/a.png"><img src="x.png">')).toBe('<img><img src="x.png">')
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
