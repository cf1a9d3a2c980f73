import { describe, expect, it } from 'vitest'
import { clampFontSize, settingChange, settingsVisibility, summarySwitchValue } from '../../../../src/core/study/settings.js'

describe('a settings change', () => {
  it.each([
    ['font_model', 2, 'training_question_font_model', 2, 'font', 2],
    ['font_model', 7, 'training_question_font_model', 3, 'font', 3],
    ['font_model', 0, 'training_question_font_model', 1, 'font', 1],
    ['light_model', true, 'training_question_light_model', true, 'light_model', 1],
    ['light_model', false, 'training_question_light_model', false, 'light_model', 0],
    ['is_reading_mode', true, 'training_question_is_reading_mode', true, 'reading_model', 1],
    ['auto_next', true, 'training_question_auto_next', true, 'auto_next', 0],
    ['auto_next', false, 'training_question_auto_next', false, 'auto_next', 1],
    ['node_explain', false, 'training_question_node_explain', false, 'node_explain', 0],
  ])('%s = %s stores %s and reports %s', (field, value, key, kept, event, reported) => {
    expect(settingChange(field, value)).toEqual({ field, value: kept, storageKey: key, event: { event, value: reported } })
  })

  it('an unknown field changes nothing', () => {
    expect(settingChange('exam_mode', 1)).toBeNull()
  })
})

describe('which rows the panel shows', () => {
  const rows = (input) =>
    Object.entries(settingsVisibility(input))
      .filter(([, on]) => on)
      .map(([name]) => name)
  it.each([
    ['practice (vip) defaults', {}, ['font', 'night', 'reading', 'summary', 'autoNext', 'switchChapter']],
    ['vip with a summary switch of 0 (counts as 1)', { isShowNode: 0 }, ['font', 'night', 'reading', 'summary', 'autoNext', 'switchChapter']],
    ['vip with a summary switch of 2', { isShowNode: 2 }, ['font', 'night', 'reading', 'autoNext', 'switchChapter']],
    ['daily exercise', { examStyle: 'daily', examMode: 1 }, ['font', 'night', 'reading', 'autoNext', 'switchChapter', 'resetSingle']],
    ['explanation page', { examStyle: 'explain', showReadingMode: false, examMode: 5 }, ['font', 'night', 'switchChapter', 'resetSingle']],
    ['simulated exam', { examStyle: 'explain', showReadingMode: false, showSwitchChapter: false, examMode: 3 }, ['font', 'night', 'resetSingle']],
    ['simulated exam in mode 6', { examStyle: 'explain', showReadingMode: false, showSwitchChapter: false, examMode: 6 }, ['font', 'night']],
  ])('%s', (_, input, expected) => {
    expect(rows(input)).toEqual(expected)
  })

  it.each([
    [undefined, 1],
    ['', 1],
    [0, 1],
    ['0', 1],
    [1, 1],
    [2, 2],
  ])('summary switch %s reads %s', (v, n) => {
    expect(summarySwitchValue(v)).toBe(n)
  })
  it.each([
    [1.4, 1],
    ['3', 3],
    [-2, 1],
    [NaN, 1],
  ])('size %s clamps to %s', (v, n) => expect(clampFontSize(v)).toBe(n))
})
