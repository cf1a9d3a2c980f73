// The past-paper courses' rules: title, the lists of an answer, flags.
export const coursePaperTitle = (query) => query.title || '课程'

// Set unless absent, 0, "0" or empty.
export const isSet = (value) => Boolean(value) && value !== '0'

// A readPage result made into the page's: the quick entries (`error_list`,
// a list or nothing) come with the first page.
export function coursePaperPage(result, kind) {
  if (!result.ok || kind !== 'first') return result
  return { ...result, patch: { error_list: Array.isArray(result.body.error_list) ? result.body.error_list : [] } }
}
