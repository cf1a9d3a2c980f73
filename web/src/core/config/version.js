// The client's version: the one it was built as, or a newer one the host
// installed over it, and the comparison of version names.
import { platform } from '../../framework/platform/index.js'
import { clientConfig } from './service.js'

export const VERSION_NAME = '1.2.0'
export const VERSION_CODE = 3

export function compareVersions(a, b) {
  const left = String(a ?? '').split('.')
  const right = String(b ?? '').split('.')
  const length = Math.max(left.length, right.length)
  for (let i = 0; i < length; i += 1) {
    const x = Number(left[i]) || 0
    const y = Number(right[i]) || 0
    if (x > y) return 1
    if (x < y) return -1
  }
  return 0
}

function readStoredVersion(stored) {
  if (stored && typeof stored === 'object') return stored
  if (typeof stored === 'string' && stored.trim()) {
    try {
      const parsed = JSON.parse(stored)
      return parsed && typeof parsed === 'object' ? parsed : null
    } catch {
      return null
    }
  }
  return null
}

function platformName(info) {
  const text = String(info?.osName || info?.platform || '').toLowerCase()
  if (!text) return 'unknown'
  if (text.includes('ios')) return 'ios'
  if (text.includes('android')) return 'android'
  return text
}

export function getVersionInfo({ versionName = VERSION_NAME, versionCode = VERSION_CODE, storage = platform, systemInfo } = {}) {
  let info = systemInfo
  if (info === undefined) {
    try {
      info = platform.getSystemInfoSync()
    } catch {
      info = {}
    }
  }
  const baseName = versionName || '1.0.0'
  const baseCode = Number(versionCode) > 0 ? Number(versionCode) : 100
  const record = {
    versionName: baseName,
    versionCode: baseCode,
    innerVersion: '1.0.0',
    appId: '__KAVIO__',
    platform: platformName(info),
    nativeVersionName: baseName,
    nativeVersionCode: baseCode,
    widgetVersionName: '',
    widgetVersionCode: 0,
  }
  const stored = readStoredVersion(storage.getStorageSync(`runtime_version_info_${clientConfig.debug}`))
  if (stored) {
    const widgetName = String(stored.widgetVersionName ?? stored.versionName ?? '')
    const widgetCode = Number(stored.widgetVersionCode ?? stored.versionCode) || 0
    record.widgetVersionName = widgetName
    record.widgetVersionCode = widgetCode
    if (widgetCode > baseCode) {
      record.versionCode = widgetCode
      if (widgetName) record.versionName = widgetName
    } else if (widgetName && compareVersions(widgetName, baseName) > 0) {
      record.versionName = widgetName
    }
  }
  return record
}

export async function refreshVersionInfo() {
  return getVersionInfo()
}
