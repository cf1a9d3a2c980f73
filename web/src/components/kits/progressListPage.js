// The page record shared by the lists of progress rows (course list,
// chapter list, wrong-question chapters): the query goes unchanged (plus
// `page`) to the list call, the list reloads from its first page on every
// showing and pages on reaching the bottom, and a tap does what the page's
// rule says.
import { setNavigationBarTitle } from '../../framework/index.js'
import { readPage } from '../../core/api/pagedAnswer.js'
import { navigateByUrl } from '../../core/navigation.js'
import { isLogin } from '../../core/session.js'
import { askToSignIn } from '../../core/home.js'
import ProgressList from '../ProgressList.vue'
import { pagedListHandlers, pagingData } from './paging.js'

// load(params, page): the list call (core/api), giving its envelope; field: the answer's list name,
// also the page's data name; title(query): the page title; action(entry,
// signedIn): { action: 'open', url } | { action: 'login' } | { action: 'none' }.
export function progressListPage({ load, field, title, action }) {
  return {
    components: { ProgressList },
    data: () => ({ params: {}, ...pagingData(field) }),

    onLoad(query) {
      this.setData({ params: { ...(query || {}) } })
      setNavigationBarTitle({ title: title(query || {}) })
    },

    onShow() {
      this.loadFirstPage()
    },

    ...pagedListHandlers({ field }),

    async fetchPage(page) {
      return readPage(await load(this.params, page), { list: field, requested: page })
    },

    goToItem(entry) {
      const next = action(entry, isLogin())
      if (next.action === 'login') askToSignIn()
      else if (next.action === 'open') navigateByUrl(next.url)
    },
  }
}
