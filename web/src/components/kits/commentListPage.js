// The page record of the learner's comment, reply and liked lists (`kind`
// 'comment' | 'reply' | 'liked', see LIST_KINDS): paged from the first page
// on every showing, searched (comments and replies), deleted one by one,
// and a tap opening the item's question. The rules live in
// core/commentLists.js; CommentListView.vue draws the result.
import { platform, setNavigationBarTitle } from '../../framework/index.js'
import { imageAddress } from '../../core/config/images.js'
import { navigateByUrl } from '../../core/navigation.js'
import { showModal, showToast } from '../../core/ui.js'
import { nonEmpty } from '../../core/values.js'
import { pagedListHandlers, pagingData } from './paging.js'
import { LIST_KINDS, answerList, listParams, listQuery, pageFigures, withoutItemAt } from '../../core/commentLists.js'
import CommentListView from '../comments/CommentListView.vue'

export function commentListPage(kind) {
  const rules = LIST_KINDS[kind]
  return {
    components: { CommentListView },
    data: () => ({ params: {}, ...pagingData('list'), pageIndex: 1, searchText: '', showClear: false }),

    ...pagedListHandlers({ field: 'list' }),

    onLoad(query) {
      this.setData({ params: listQuery(query) })
      if (nonEmpty(query?.title)) setNavigationBarTitle({ title: String(query.title) })
    },

    onShow() {
      return this.loadFirstPage()
    },

    // One page of the list; the first shows the loading indicator.
    async fetchPage(page, loadKind) {
      const first = loadKind === 'first'
      if (first) platform.showLoading({ title: '加载中...' })
      try {
        const answer = await rules.load(listParams(this.params, page, this.searchText))
        const items = answer.ok ? answerList(answer.body, rules.listNames).map((record) => rules.item(record, imageAddress)) : []
        return { ...answer, items, ...pageFigures(answer.body, page) }
      } finally {
        if (first) platform.hideLoading()
      }
    },

    onLoadFailure(result) {
      showToast(result?.reason || '加载失败')
    },

    onSearchInput(event) {
      const value = String(event?.detail?.value ?? '')
      this.setData({ searchText: value, showClear: value !== '' })
    },

    onSearch() {
      if (this.searchText === '') return showToast('请输入搜索内容')
      return this.loadFirstPage()
    },

    onClear() {
      this.setData({ searchText: '', showClear: false })
      return this.loadFirstPage()
    },

    openItem(event) {
      const item = event?.detail ?? event
      if (item.url) navigateByUrl(String(item.url))
      else showToast(String(item.message))
    },

    async removeItem(event) {
      const item = event?.detail ?? event
      if (!rules.remove || item.id === '') return
      const index = this.list.indexOf(item)
      const choice = await showModal('提示', rules.remove.question, true, '确定删除')
      if (!choice?.confirm) return
      const { ok, reason } = await rules.remove.call(item.id)
      if (!ok) return showToast(reason || '删除失败')
      this.setData({ list: withoutItemAt(this.list, index, item.id) })
      showToast(reason || '删除成功')
    },
  }
}
