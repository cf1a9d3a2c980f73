// Pictures made smaller before upload: the size they are drawn at, which
// ones go as chosen, and what is refused.
import { describe, expect, it } from 'vitest'
import { compressPicture, fittedSize, keptAsChosen } from '../../../src/framework/platform/picture.js'

describe('pictures before upload', () => {
  it.each([
    [
      [4000, 3000],
      [1600, 1200],
    ],
    [
      [1200, 5000],
      [384, 1600],
    ],
    [
      [1600, 900],
      [1600, 900],
    ],
    [
      [640, 480],
      [640, 480],
    ],
    [
      [10000, 1],
      [1600, 1],
    ],
  ])('%j is drawn at %j', ([w, h], [fw, fh]) => expect(fittedSize(w, h)).toEqual({ width: fw, height: fh }))

  it.each([
    ['small and within the limit', 200 * 1024, 1200, 800, true],
    ['within the limit but heavy', 2 * 1024 * 1024, 1200, 800, false],
    ['light but too large', 100 * 1024, 3000, 2000, false],
  ])('a picture %s goes as chosen: %s', (_, bytes, w, h, kept) => expect(keptAsChosen(bytes, w, h)).toBe(kept))

  it('refuses a file that is not a picture', async () => {
    await expect(compressPicture(new File(['x'], 'a.txt', { type: 'text/plain' }))).rejects.toMatchObject({ errMsg: expect.stringContaining('not a picture') })
  })
})
