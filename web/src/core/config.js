// The client's configuration, gathered from the modules that each hold one
// concern (core/config/): where the page runs and the host's commands
// (host.js), the service addresses and the client's record (service.js),
// the response key (key.js), the version (version.js), image addresses
// (images.js) and the window's layout values (layout.js). Import from those
// directly; this file keeps older importers working (and the names
// addClassToImgTags and setImageUrl, now prepareRichImages and imageAddress).
export { detectHost, getHostInvoke, openExternalUrl, showAbout } from './config/host.js'
export { RELAY_ORIGIN, DEV_PROXY_WXCX, DEV_PROXY_API, REQUEST_TIMEOUT_MS, SERVICE_ORIGIN, buildClientConfig, clientConfig } from './config/service.js'
export { readKeyAnswer, createKeyStore, loadDesKey, currentDesKey } from './config/key.js'
export { VERSION_NAME, VERSION_CODE, compareVersions, getVersionInfo, refreshVersionInfo } from './config/version.js'
export { imageAddress, imageAddress as setImageUrl, prepareRichImages, prepareRichImages as addClassToImgTags } from './config/images.js'
export {
  DESKTOP_MIN_WIDTH,
  computeLayoutValues,
  globalData,
  applyLayoutValues,
  getAppGlobalData,
  getApp,
  readWindowWidth,
  isDesktopWidth,
  desktopLayoutFields,
} from './config/layout.js'
