import { describe, expect, it } from 'vitest'
import { centreAction, seekTime, sliderValue, speedLabel, VIDEO_SPEEDS } from '../../../../src/core/study/video.js'

describe('video player rules', () => {
  it.each([
    [30, 120, 25],
    [0, 120, 0],
    [130, 120, 100],
    [10, 0, 0],
    [10, Infinity, 0],
  ])('slider at %s of %s is %s', (p, d, v) => expect(sliderValue(p, d)).toBe(v))
  it.each([
    [25, 120, 30],
    [150, 120, 120],
    [-5, 120, 0],
    [50, 0, null],
  ])('value %s of %s seeks to %s', (v, d, t) => expect(seekTime(v, d)).toBe(t))
  it.each([
    [{ completed: true, playing: false }, 'replay'],
    [{ completed: false, playing: true }, 'pause'],
    [{ completed: false, playing: false }, 'play'],
  ])('centre button of %j: %s', (state, action) => expect(centreAction(state)).toBe(action))
  it('offers six speeds, each shown with "x"', () => {
    expect(VIDEO_SPEEDS.map(speedLabel)).toEqual(['0.5x', '0.75x', '1x', '1.25x', '1.5x', '2x'])
  })
})
