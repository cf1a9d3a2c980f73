import { describe, it, expect, vi } from 'vitest'
import { openTextFile, saveTextFile } from '../../../../src/core/config/files.js'

// A host bridge answering each command as told: a value, or a rejection.
const host = (answers) => {
  const invoke = vi.fn((name) =>
    name in answers && !(answers[name] instanceof Error)
      ? Promise.resolve(answers[name])
      : Promise.reject(answers[name]?.message ?? `command ${name} not found`),
  )
  return { invoke, getInvoke: () => invoke }
}

describe('files the learner saves and opens', () => {
  it.each([
    ['the host saves', { save_file_dialog: true }, true, false],
    ['the learner cancels the dialog', { save_file_dialog: false }, false, false],
    ['a host without the command: the download', {}, true, true],
  ])('save: %s', async (_, answers, result, downloaded) => {
    const { invoke, getInvoke } = host(answers)
    const download = vi.fn()
    expect(await saveTextFile('j.json', '{}', { getInvoke, download })).toBe(result)
    expect(invoke).toHaveBeenCalledWith('save_file_dialog', { name: 'j.json', text: '{}' })
    expect(download.mock.calls).toEqual(downloaded ? [['j.json', '{}']] : [])
  })

  it('save: outside the host the download, a failing host an error', async () => {
    const download = vi.fn()
    expect(await saveTextFile('j.json', '{}', { getInvoke: () => null, download })).toBe(true)
    expect(download).toHaveBeenCalledTimes(1)
    const failing = host({ save_file_dialog: new Error('save file failed: disk full') })
    await expect(saveTextFile('j.json', '{}', { getInvoke: failing.getInvoke, download })).rejects.toBe('save file failed: disk full')
    expect(download).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['the host reads the file', { open_file_dialog: '{"a":1}' }, '{"a":1}', false],
    ['the learner cancels the dialog', { open_file_dialog: null }, null, false],
    ['a host without the command: the file input', {}, 'picked', true],
  ])('open: %s', async (_, answers, result, picked) => {
    const { getInvoke } = host(answers)
    const pick = vi.fn(async () => 'picked')
    expect(await openTextFile({ getInvoke, pick })).toBe(result)
    expect(pick).toHaveBeenCalledTimes(picked ? 1 : 0)
  })

  // The host's refusals are written for the learner: they reach the page in
  // those words, and the browser's file input is never offered in their place.
  it.each([
    ['a FIFO or a device', '只能导入普通文件'],
    ['a file too large', '文件超过 20 MiB，无法导入'],
    ['a dialog already open', '已有一个文件对话框打开，请先完成或取消它'],
  ])('open: the host refuses %s', async (_, refusal) => {
    const { getInvoke } = host({ open_file_dialog: new Error(refusal) })
    const pick = vi.fn(async () => 'picked')
    await expect(openTextFile({ getInvoke, pick })).rejects.toBe(refusal)
    expect(pick).not.toHaveBeenCalled()
  })
})
