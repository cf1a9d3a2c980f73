// Layout values of the window: the navigation bar's height and top, the
// scale against a 375 px wide design, and the desktop layout rule.
import { platform } from '../../framework/platform/index.js'

const STANDBY_GLOBAL = { navHeight: 64, navTop: 44, windowHeight: 667, rate: 1, is_high_version: true }

// Layout values from the window information (and the navigation-button
// rectangle, which the desktop does not have).
export function computeLayoutValues(windowInfo, buttonRect = null) {
  const info = { statusBarHeight: 20, windowWidth: 375, windowHeight: 667 }
  for (const key of Object.keys(info)) {
    if (windowInfo && windowInfo[key] !== undefined && windowInfo[key] !== null) info[key] = Number(windowInfo[key])
  }
  const status = info.statusBarHeight
  const buttonTop = (status === 0 ? 20 : status) + 24
  const buttonHeight = buttonRect?.height ?? 32
  const navTop = buttonRect?.top ?? buttonTop
  return {
    navTop,
    navHeight: status + buttonHeight + 2 * (navTop - status),
    rate: info.windowWidth / 375,
    windowHeight: info.windowHeight,
  }
}

export const globalData = { ...STANDBY_GLOBAL }
let launched = false

export function applyLayoutValues(readWindowInfo = platform.getWindowInfo) {
  let values
  try {
    values = computeLayoutValues(readWindowInfo(), null)
  } catch (error) {
    platform.warn('applyStatusHeight failed', error)
    values = { navHeight: 64, navTop: 44, rate: 1, windowHeight: 667 }
  }
  Object.assign(globalData, values)
  launched = true
  return globalData
}

// The app record for pages; before launch a stand-by record.
export function getAppGlobalData() {
  return launched ? globalData : { ...STANDBY_GLOBAL }
}

// The app record as pages ask for it (`getApp().globalData`).
export function getApp() {
  return { globalData: getAppGlobalData() }
}

export const DESKTOP_MIN_WIDTH = 960

// The window width for the desktop layout rule: window width, else screen
// width, else 0.
export function readWindowWidth(readWindowInfo = platform.getWindowInfo) {
  try {
    const info = readWindowInfo()
    return Number(info.windowWidth) || Number(info.screenWidth) || 0
  } catch {
    return 0
  }
}

export function isDesktopWidth(width) {
  return Number(width) >= DESKTOP_MIN_WIDTH
}

// Fields a page keeps for the desktop layout rule; pages call it on load and
// on every resize.
export function desktopLayoutFields(readWindowInfo = platform.getWindowInfo) {
  const width = readWindowWidth(readWindowInfo)
  return { window_width: width, is_desktop_app: isDesktopWidth(width) }
}
