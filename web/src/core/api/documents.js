// A web document fetched as it is, for the in-app web page that reads its
// title: a plain request through the platform, with neither the session's
// parameters nor an envelope to read.
import { platform } from '../../framework/platform/index.js'

export const fetchDocument = (options) => platform.request(options)
