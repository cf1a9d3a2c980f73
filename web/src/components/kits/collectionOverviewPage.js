// The page record of the collection overviews (wrong questions, favourites,
// noted questions), with tabs or as a plain list. The rules live in
// core/library.js; CollectionOverview.vue draws the result.
import { platform, setNavigationBarTitle, stopPullDownRefresh } from '../../framework/index.js'
import { collectionMenu, collectionTabs } from '../../core/api/library.js'
import { navigateByUrl } from '../../core/navigation.js'
import { collectionParams, collectionType, menuParams, overviewRows, overviewStyle, readTabs } from '../../core/library.js'
import { latestCall } from '../../core/latestCall.js'
import CollectionOverview from '../CollectionOverview.vue'

// family: 'wrong' | 'collect' | 'notes'; tabs: the page has the tab bar;
// aggregate: '1', '0' or null (not sent); titleNames: the query fields that
// may name the title, in order.
export function collectionOverviewPage({ family, tabs, aggregate, titleNames }) {
  return {
    components: { CollectionOverview },
    data: () => ({ params: {}, type: 0, tab_list: [], activeTab: 0, tabAnchor: 'tab-0', menus: {} }),

    onLoad(query) {
      const params = collectionParams(query, { family, aggregate, titleNames })
      this.setData({ params, type: collectionType(params) })
      setNavigationBarTitle({ title: params.title })
    },

    onShow() {
      platform.showLoading({ title: '加载中...' })
      if (tabs) this.loadTabs()
      else this.loadMenu()
    },

    async loadTabs() {
      const { ok, body } = await collectionTabs(this.params)
      if (!ok) return platform.hideLoading()
      this.setData({ tab_list: readTabs(body) })
      return this.loadMenu()
    },

    // The overview of the chosen tab, asked for at once; a failure keeps the
    // previous one, and an answer for a tab left meanwhile is dropped.
    async loadMenu() {
      const sent = tabs ? menuParams(this.params, this.tab_list, this.activeTab) : { ...this.params }
      const current = (this.menuCalls ||= latestCall()).begin()
      try {
        const { ok, body } = await collectionMenu(sent)
        if (ok && current()) this.setData({ menus: body })
      } finally {
        if (current()) platform.hideLoading()
      }
    },

    // Only the notes list by course turns the pull-down on; it reloads the
    // list, and the animation stops at once.
    onPullDownRefresh() {
      stopPullDownRefresh()
      this.onShow()
    },

    chooseTab(index) {
      this.setData({ activeTab: index, tabAnchor: `tab-${index}` })
      platform.showLoading({ title: '加载中...' })
      return this.loadMenu()
    },

    overview() {
      return overviewRows(this.menus, overviewStyle(family, this.type, this.params.title))
    },

    openRow(row) {
      if (row && row.url) navigateByUrl(row.url)
    },
  }
}
