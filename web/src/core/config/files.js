// Files the learner saves and opens: the host's dialogs in the desktop
// host, the browser's download and file input elsewhere.
import { downloadTextFile, pickTextFile } from '../../framework/platform/files.js'
import { getHostInvoke } from './host.js'

// A host without the command (an older host, a stand-in bridge) says so;
// the browser's way serves then.
const isMissingCommand = (error, name) => String(error ?? '').includes(`command ${name} not found`)

// Saves a text file where the learner chooses: the host's save dialog in the
// desktop host, the browser's download elsewhere. False when they cancelled.
export async function saveTextFile(name, text, { getInvoke = () => getHostInvoke(), download = downloadTextFile } = {}) {
  const invoke = getInvoke()
  if (invoke) {
    try {
      return Boolean(await invoke('save_file_dialog', { name, text }))
    } catch (error) {
      if (!isMissingCommand(error, 'save_file_dialog')) throw error
    }
  }
  download(name, text)
  return true
}

// The text of a file the learner chooses (the host's open dialog, else the
// browser's file input), or null when they chose none.
export async function openTextFile({ getInvoke = () => getHostInvoke(), pick = pickTextFile } = {}) {
  const invoke = getInvoke()
  if (invoke) {
    try {
      const text = await invoke('open_file_dialog')
      return typeof text === 'string' ? text : null
    } catch (error) {
      if (!isMissingCommand(error, 'open_file_dialog')) throw error
    }
  }
  return pick()
}
