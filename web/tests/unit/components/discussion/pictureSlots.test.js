// The picture slots of a composer: chosen pictures are made smaller before
// they are kept; a file that is not a picture, or that cannot be read, is
// refused with a message and the others are kept.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import PictureSlots from '../../../../src/components/discussion/PictureSlots.vue'
import { platform } from '../../../../src/framework/index.js'
import { fakePlatform } from '../../helpers/platform.js'

describe('picture slots', () => {
  let fake
  beforeEach(() => {
    globalThis.URL.createObjectURL ||= () => ''
    fake = fakePlatform({
      compressPicture: vi.fn(async (file) => {
        if (file.name === 'broken.png') throw { errMsg: 'compressPicture:fail cannot read the picture' }
        return new File(['small'], file.name.replace(/\.png$/, '.webp'), { type: 'image/webp' })
      }),
    })
  })
  afterEach(() => fake.restore())

  async function choose(files, max = 4) {
    const view = mount(PictureSlots, { props: { pictures: [], max } })
    const input = view.find('input[type=file]')
    Object.defineProperty(input.element, 'files', { value: files, configurable: true })
    await input.trigger('change')
    await flushPromises()
    return view
  }
  const toasts = () => platform.showToast.mock.calls.map(([o]) => o.title)
  const kept = (view) => (view.emitted('update:pictures')?.at(-1)?.[0] ?? []).map((f) => f.name)

  it.each([
    ['a picture is kept made smaller', ['a.png'], ['a.webp'], []],
    ['a file that is not a picture is refused, the picture kept', ['notes.txt', 'b.png'], ['b.webp'], ['只能选择图片文件']],
    ['a picture that cannot be read is refused', ['broken.png'], [], ['图片无法读取，请换一张']],
  ])('%s', async (_, names, keptNames, said) => {
    const files = names.map((name) => new File(['x'], name, { type: name.endsWith('.png') ? 'image/png' : 'text/plain' }))
    const view = await choose(files)
    expect(kept(view)).toEqual(keptNames)
    expect(toasts()).toEqual(said)
    expect(platform.compressPicture.mock.calls.map(([f]) => f.name)).toEqual(names.filter((n) => n.endsWith('.png')))
  })
})
