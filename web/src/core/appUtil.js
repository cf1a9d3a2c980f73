// appUtil: the one object that gathers the client's page helpers under the
// names the product uses (navigation, query helpers, toasts and dialogs,
// times, attribution, pictures).
import * as navigation from './navigation.js'
import { showToast, showModal, showModalCb } from './ui.js'
import { formatTime } from './time.js'
import { updateShareId } from './session.js'
import { setImageUrl, addClassToImgTags } from './config.js'

const FROM_NAVIGATION = [
  'ROUTES', 'urlMap', 'navigateByUrl', 'mapAppSchemeToRoute', 'rewriteWebLink', 'openPageRoute', 'getLoginUrl',
  'goLogin', 'goHomeTab', 'goMineTab', 'parseUrl', 'buildUrl', 'jsonToQuery', 'normalizePageRouteOptions',
]

export const appUtil = {
  ...Object.fromEntries(FROM_NAVIGATION.map((name) => [name, navigation[name]])),
  formatTime,
  showToast,
  showModal,
  showModalCb,
  updateShareId,
  setImageUrl,
  addClassToImgTags,
}
