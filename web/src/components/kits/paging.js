// Paged lists: reading one page of a service answer, and the page-record
// handlers that load the first page, the next pages, and the pull-down
// refresh. The state lives in the page's own data (so the page reads it
// like any other field); PagedList.vue only draws it.
import { stopPullDownRefresh } from '../../framework/index.js'
import { isRecord } from '../../core/values.js'

// The paging fields of a page's data; `field` is the page's list name.
export function pagingData(field) {
  return { [field]: [], pageIndex: 0, totalPage: 1, hasMore: false, loading: false, loadError: '' }
}

// What a finished load changes. `kind` is 'first' (the list starts over) or
// 'next' (appended). A failed first page keeps the list on screen, unless
// `emptyOnFailure` (then no list and no more pages); a failed next page
// always keeps it. `loadError` names the load to retry ('' after a success).
export function pagingPatch(state, field, kind, result, { emptyOnFailure = false } = {}) {
  if (!result || !result.ok) {
    const patch = { loading: false, loadError: kind }
    if (kind === 'first' && emptyOnFailure) Object.assign(patch, { [field]: [], pageIndex: 1, totalPage: 1, hasMore: false })
    return patch
  }
  const items = kind === 'first' ? result.items : (state[field] || []).concat(result.items)
  return {
    [field]: items,
    pageIndex: result.currentPage,
    totalPage: result.totalPage,
    hasMore: result.currentPage < result.totalPage,
    loading: false,
    loadError: '',
  }
}

// The next load for a request, or null: nothing while a load runs; a next
// page only after a first one and while more pages exist.
export function nextLoad(state, kind) {
  if (state.loading) return null
  if (kind === 'first') return { kind, page: 1 }
  if (state.pageIndex < 1 || !state.hasMore) return null
  return { kind: 'next', page: state.pageIndex + 1 }
}

// Page-record functions for a paged list. `field`: the list's data name;
// `fetchPage(page, kind)` (called on the page) gives a readPage result
// (core/api/pagedAnswer.js), whose
// `items` the page may have prepared and whose optional `patch` holds more
// fields for the page; `onFailure(result, kind)` (on the page) e.g. shows a
// toast; `emptyOnFailure` as in pagingPatch; `canLoad(kind)` (on the page)
// may refuse a load (the pull-down still ends). Gives pagedListProps,
// loadFirstPage, loadNextPage, retryLoad, onReachBottom and onPullDownRefresh.
export function pagedListHandlers({ field, fetchPage = 'fetchPage', onFailure = 'onLoadFailure', emptyOnFailure = false, canLoad = null }) {
  async function run(vm, load) {
    vm.setData({ loading: true })
    let result
    try {
      result = await vm[fetchPage](load.page, load.kind)
    } catch (error) {
      result = { ok: false, code: -500, reason: '', items: [] }
    }
    const patch = pagingPatch(vm, field, load.kind, result, { emptyOnFailure })
    if (result?.ok && isRecord(result.patch)) Object.assign(patch, result.patch)
    vm.setData(patch)
    if (!result?.ok && typeof vm[onFailure] === 'function') vm[onFailure](result, load.kind)
    return result
  }

  function start(vm, kind) {
    if (canLoad && !canLoad.call(vm, kind)) return Promise.resolve(null)
    const load = nextLoad(vm, kind)
    if (!load) return vm.pagingRun || Promise.resolve(null)
    const running = run(vm, load).finally(() => {
      if (vm.pagingRun === running) vm.pagingRun = null
    })
    vm.pagingRun = running
    return running
  }

  return {
    // the props of PagedList (and ProgressList) for this list: v-bind="pagedListProps()"
    pagedListProps() {
      return { items: this[field], loading: this.loading, hasMore: this.hasMore, loadError: this.loadError }
    },
    loadFirstPage() {
      return start(this, 'first')
    },
    loadNextPage() {
      return start(this, 'next')
    },
    retryLoad() {
      return start(this, this.loadError === 'next' ? 'next' : 'first')
    },
    onReachBottom() {
      return start(this, 'next')
    },
    // Reloads from the first page; the refresh indicator ends when the load
    // does, whatever its outcome, also when a load was already running.
    async onPullDownRefresh() {
      try {
        const running = this.loading ? this.pagingRun : null
        await (running || start(this, 'first'))
      } finally {
        const entry = this.kavioPageEntry
        if (entry) entry.refreshing = false
        else stopPullDownRefresh()
      }
    },
  }
}
