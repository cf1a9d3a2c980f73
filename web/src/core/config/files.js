// Files the learner saves and opens: the host's dialogs in the desktop
// host, the browser's download and file input elsewhere.
import { downloadTextFile, pickTextFile } from '../../framework/platform/files.js'
import { getHostInvoke } from './host.js'

// A host without the command (an older host, a stand-in bridge) says so;
// the browser's way serves then.
const isMissingCommand = (error, name) => String(error ?? '').includes(`command ${name} not found`)
const NO_HOST_COMMAND = Symbol('no host command')

// The host's answer to `command`, or NO_HOST_COMMAND outside the desktop
// host or when the host does not know the command.
async function hostAnswer(getInvoke, command, ...args) {
  const invoke = getInvoke()
  if (!invoke) return NO_HOST_COMMAND
  try {
    return await invoke(command, ...args)
  } catch (error) {
    if (!isMissingCommand(error, command)) throw error
    return NO_HOST_COMMAND
  }
}

// Saves a text file where the learner chooses: the host's save dialog in the
// desktop host, the browser's download elsewhere. False when they cancelled.
export async function saveTextFile(name, text, { getInvoke = () => getHostInvoke(), download = downloadTextFile } = {}) {
  const saved = await hostAnswer(getInvoke, 'save_file_dialog', { name, text })
  if (saved !== NO_HOST_COMMAND) return Boolean(saved)
  download(name, text)
  return true
}

// The text of a file the learner chooses (the host's open dialog, else the
// browser's file input), or null when they chose none. The host's refusals
// (not a regular file, over 20 MiB, a dialog already open) are written for
// the learner and reach the caller as they are; the browser's input never
// stands in for a host that refused.
export async function openTextFile({ getInvoke = () => getHostInvoke(), pick = pickTextFile } = {}) {
  const text = await hostAnswer(getInvoke, 'open_file_dialog')
  if (text !== NO_HOST_COMMAND) return typeof text === 'string' ? text : null
  return pick()
}
