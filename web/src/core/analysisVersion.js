// Which version of the service's analysis pages the learner gets: the home
// answer says it each time home loads, and the result pages ask it when they
// open the analysis. One named state instead of pages sharing a field of the
// app record; it stays in the app record (`is_high_version`), high until
// an answer says otherwise.
import { globalData } from './config/layout.js'

export function rememberAnalysisVersion(isHighVersion) {
  globalData.is_high_version = isHighVersion
}

// Only an explicit false or 0 means the low version.
export const isHighAnalysisVersion = () => globalData.is_high_version !== false && globalData.is_high_version !== 0
