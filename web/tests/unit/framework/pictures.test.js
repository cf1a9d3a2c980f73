import { describe, expect, it } from 'vitest'
import { looksLikePicture, normalizePictureAddress, pictureAddressIn } from '../../../src/framework/pictures.js'

describe('a value that looks like a picture', () => {
  it.each([
    ['a.png', true],
    ['/x/A.JPG', true],
    ['b.jpeg?x=1', true],
    ['c.webp#f', true],
    ['d.svg', true],
    ['e.heif', true],
    ['data:image/png;base64,AA', true],
    ['blob:abc', true],
    ['wxfile://t', true],
    ['file:///a', true],
    ['a.png.html', false],
    ['page.html', false],
    ['pngs/readme', false],
    ['', false],
    [null, false],
  ])('%s → %s', (value, expected) => expect(looksLikePicture(value)).toBe(expected))
})

describe('the address of a picture', () => {
  it.each([
    ['//cdn.example.com/a.png', 'https://cdn.example.com/a.png'],
    ['http://a/b.png', 'http://a/b.png'],
    ['https://a/b.png', 'https://a/b.png'],
    ['data:image/gif;base64,R0', 'data:image/gif;base64,R0'],
    ['blob:x', 'blob:x'],
    ['/uploads/images/a.png', 'http://svc.test/uploads/images/a.png'],
    ['pics/a.png', 'pics/a.png'],
    ['  ', ''],
  ])('%s → %s', (address, expected) => expect(normalizePictureAddress(address, 'http://svc.test/')).toBe(expected))
})

describe('the picture of a tapped element', () => {
  const el = (html) => {
    const box = document.createElement('div')
    box.innerHTML = html
    return box.firstElementChild
  }
  it.each([
    ['an img: data-preview-url first', '<img data-preview-url="big.png" src="small.png">', 'big.png'],
    ['an img: its src even without an extension', '<img src="/p?id=3">', '/p?id=3'],
    ['an img: data-src when no src', '<img data-src="lazy.jpg">', 'lazy.jpg'],
    ['a span whose src looks like a picture', '<span src="x.png"></span>', 'x.png'],
    ['a link to a picture', '<a href="/a/big.gif">看大图</a>', '/a/big.gif'],
    ['a link elsewhere, with a picture inside', '<a href="/page"><b><img src="in.png"></b></a>', 'in.png'],
    ['the first picture depth first', '<p><span><img src="first.png"></span><img src="second.png"></p>', 'first.png'],
    ['nothing: the address the tap carried', '<p>text</p>', 'carried.png'],
  ])('%s', (_, html, expected) => expect(pictureAddressIn(el(html), 'carried.png')).toBe(expected))
})
