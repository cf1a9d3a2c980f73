// Night mode is one stored setting for the whole client: what the question
// pages' "夜间模式" stores is what the client starts with, both in
// the early script that runs before the first paint (first-paint.js) and in
// the launch.
import { afterEach, describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import * as storage from '../../../src/framework/platform/storage.js'
import { appRecord } from '../../../src/core/app.js'
import { NIGHT_MODE_KEY, applyStoredNightMode, storedNightMode, switchNightMode } from '../../../src/core/nightMode.js'
import { readStudyModes, writeStudyMode } from '../../../src/core/engine/studyModes.js'
import { isNightMode, setNightMode } from '../../../src/styles/theme.js'

const FIRST_PAINT = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../first-paint.js'), 'utf8')
// the classic script the page loads ahead of the client, run as the web view
// runs it
const runEarlyScripts = () => new Function(FIRST_PAINT)()

afterEach(() => {
  storage.clearStorageSync()
  setNightMode(false)
})

describe('night mode at start-up', () => {
  // the values a store can hold under the key: the settings panel's two, an
  // older client's text, nothing
  it.each([
    ['switched on in the settings panel', (s) => writeStudyMode('light_model', true, s), true],
    ['switched off in the settings panel', (s) => writeStudyMode('light_model', false, s), false],
    ['never chosen', () => {}, false],
    ['stored as something other than a boolean', (s) => s.setStorageSync(NIGHT_MODE_KEY, 'yes'), false],
  ])('%s: the early script and the launch agree with the question pages', (_, store, night) => {
    store(storage)
    expect(readStudyModes(storage).light_model).toBe(night)
    runEarlyScripts()
    expect(isNightMode()).toBe(night)
    setNightMode(!night)
    appRecord.onLaunch()
    expect(isNightMode()).toBe(night)
  })

  it('the console switch stores the one setting, which the next start takes', () => {
    switchNightMode(true, storage)
    expect(storage.getStorageSync(NIGHT_MODE_KEY)).toBe(true)
    expect(isNightMode()).toBe(true)
    setNightMode(false) // a restart starts from a light document
    runEarlyScripts()
    expect(isNightMode()).toBe(true)
    switchNightMode(false, storage)
    expect(storedNightMode(storage)).toBe(false)
    expect(applyStoredNightMode(storage)).toBe(false)
    expect(isNightMode()).toBe(false)
  })

  it('a storage that throws means day', () => {
    const broken = {
      getStorageSync: () => {
        throw new Error('unavailable')
      },
    }
    setNightMode(true)
    expect(applyStoredNightMode(broken)).toBe(false)
    expect(isNightMode()).toBe(false)
  })
})
