// System and window information, and the clipboard.

function osInfo() {
  const agent = globalThis.navigator?.userAgent ?? ''
  if (/Windows NT 10/.test(agent)) return { name: 'windows', version: /Win64|x64/.test(agent) ? 'Windows 10 x64' : 'Windows 10' }
  if (/Windows/.test(agent)) return { name: 'windows', version: 'Windows' }
  if (/Android/.test(agent)) return { name: 'android', version: 'Android' }
  if (/iPhone|iPad|iPod/.test(agent)) return { name: 'ios', version: 'iOS' }
  if (/Mac OS X/.test(agent)) return { name: 'macos', version: 'macOS' }
  if (/Linux/.test(agent)) return { name: 'linux', version: 'Linux' }
  return { name: '', version: '' }
}

export function getWindowInfo() {
  const win = globalThis.window
  if (!win) throw new Error('no window')
  const windowWidth = win.innerWidth || 0
  const windowHeight = win.innerHeight || 0
  return {
    windowWidth,
    windowHeight,
    screenWidth: win.screen?.width || 0,
    screenHeight: win.screen?.height || 0,
    statusBarHeight: 0,
    pixelRatio: win.devicePixelRatio || 1,
    windowTop: 0,
    windowBottom: 0,
  }
}

export function getSystemInfoSync() {
  const os = osInfo()
  const mobile = os.name === 'android' || os.name === 'ios'
  return {
    ...getWindowInfo(),
    platform: os.name,
    osName: os.name,
    system: os.version,
    brand: '',
    model: mobile ? '' : 'PC',
    deviceType: mobile ? 'phone' : 'pc',
    language: globalThis.navigator?.language ?? 'zh-CN',
    uniPlatform: 'web',
  }
}

export async function setClipboardData(text) {
  const clipboard = globalThis.navigator?.clipboard
  if (clipboard?.writeText) {
    await clipboard.writeText(String(text))
    return
  }
  const doc = globalThis.document
  if (!doc?.execCommand) throw new Error('clipboard unavailable')
  const area = doc.createElement('textarea')
  area.value = String(text)
  area.setAttribute('readonly', '')
  area.style.position = 'fixed'
  area.style.opacity = '0'
  doc.body.appendChild(area)
  area.select()
  const copied = doc.execCommand('copy')
  area.remove()
  if (!copied) throw new Error('copy refused')
}

export function hasClipboard() {
  return Boolean(globalThis.navigator?.clipboard?.writeText || globalThis.document?.execCommand)
}

export function openWindow(url) {
  return globalThis.window?.open(url, '_blank') ?? null
}
