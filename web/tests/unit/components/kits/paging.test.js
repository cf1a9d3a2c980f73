// Paged lists: reading a page of an answer, the state after each load, and
// the page-record handlers (first load, next pages, pull-down refresh that
// always ends, failures and retry) on a page without a view.
import { describe, expect, it, vi } from 'vitest'
import { nextLoad, pagedListHandlers, pagingData, pagingPatch } from '../../../../src/components/kits/paging.js'
import { readPage as readEnvelopePage } from '../../../../src/core/api/pagedAnswer.js'
import { readEnvelope } from '../../../../src/core/envelope.js'

// a page of a response record, read as the client functions read it
const readPage = (response, options) => readEnvelopePage(readEnvelope(response), options)

describe('reading a page', () => {
  it.each([
    ['page fields at the top', { error_code: 0, rows: [1, 2], current_page: 2, total_page: 3 }, 2, { ok: true, items: [1, 2], currentPage: 2, totalPage: 3 }],
    [
      'list and page fields under data',
      { error_code: 0, data: { rows: [1], current_page: '2', total_page: '4' } },
      2,
      { ok: true, items: [1], currentPage: 2, totalPage: 4 },
    ],
    ['page and totalPage', { error_code: 0, rows: [], page: 1, totalPage: 2 }, 1, { currentPage: 1, totalPage: 2 }],
    ['no page fields: the page asked for, and the last', { error_code: 0, rows: [1] }, 3, { currentPage: 3, totalPage: 3 }],
    ['nonsense page fields', { error_code: 0, rows: [1], current_page: 'x', total_page: -2 }, 1, { currentPage: 1, totalPage: 1 }],
    ['a list that is not a list', { error_code: 0, rows: 'no' }, 1, { ok: true, items: [] }],
    ['the text 0 is a success', { error_code: '0', rows: [1] }, 1, { ok: true, items: [1] }],
    ['refused', { error_code: 7, error_reason: '不行', rows: [1] }, 1, { ok: false, code: 7, reason: '不行' }],
    ['no envelope', 'garbled', 1, { ok: false, code: -500, items: [] }],
  ])('%s', (_, answer, requested, expected) => {
    expect(readPage({ data: answer, statusCode: 200 }, { list: 'rows', requested })).toMatchObject(expected)
  })
})

describe('paging state', () => {
  const ok = (items, currentPage, totalPage) => ({ ok: true, items, currentPage, totalPage })

  it.each([
    ['first page replaces', { rows: ['old'] }, 'first', ok(['a'], 1, 2), {}, { rows: ['a'], pageIndex: 1, totalPage: 2, hasMore: true, loadError: '' }],
    ['next page appends', { rows: ['a'] }, 'next', ok(['b'], 2, 2), {}, { rows: ['a', 'b'], pageIndex: 2, hasMore: false }],
    ['failed first page keeps the list', { rows: ['a'] }, 'first', { ok: false }, {}, { loading: false, loadError: 'first' }],
    [
      'failed first page empties when asked',
      { rows: ['a'] },
      'first',
      { ok: false },
      { emptyOnFailure: true },
      { rows: [], hasMore: false, loadError: 'first' },
    ],
    ['failed next page keeps the list even so', { rows: ['a'] }, 'next', { ok: false }, { emptyOnFailure: true }, { loadError: 'next' }],
  ])('%s', (_, state, kind, result, options, expected) => {
    const patch = pagingPatch(state, 'rows', kind, result, options)
    expect(patch).toMatchObject(expected)
    if (!result.ok && !options.emptyOnFailure) expect(patch).not.toHaveProperty('rows')
  })

  it.each([
    ['first while idle', { loading: false }, 'first', { kind: 'first', page: 1 }],
    ['nothing while loading', { loading: true, pageIndex: 1, hasMore: true }, 'next', null],
    ['no next before a first page', { loading: false, pageIndex: 0, hasMore: true }, 'next', null],
    ['next while more', { loading: false, pageIndex: 2, hasMore: true }, 'next', { kind: 'next', page: 3 }],
    ['no next at the end', { loading: false, pageIndex: 2, hasMore: false }, 'next', null],
  ])('%s', (_, state, kind, expected) => {
    expect(nextLoad(state, kind)).toEqual(expected)
  })
})

// A page record's `this` without a view: data fields and setData.
function pageWith(pages, options = {}) {
  const vm = {
    ...pagingData('rows'),
    kavioPageEntry: { refreshing: true },
    setData(patch) {
      Object.assign(this, patch)
    },
    fetchPage: vi.fn(async (page) => {
      const answer = typeof pages === 'function' ? pages(page) : pages[page - 1]
      if (answer instanceof Error) throw answer
      return readPage({ data: answer, statusCode: 200 }, { list: 'rows', requested: page })
    }),
    onLoadFailure: vi.fn(),
  }
  Object.assign(vm, pagedListHandlers({ field: 'rows', ...options }))
  return vm
}
const page = (rows, current, total) => ({ error_code: 0, rows, current_page: current, total_page: total })

describe('paged list handlers', () => {
  it('loads the first page, then the next ones on reaching the bottom while current < total', async () => {
    const vm = pageWith([page(['a', 'b'], 1, 3), page(['c'], 2, 3), page(['d'], 3, 3)])
    await vm.loadFirstPage()
    expect([vm.rows, vm.hasMore]).toEqual([['a', 'b'], true])
    await vm.onReachBottom()
    await vm.onReachBottom()
    await vm.onReachBottom()
    expect(vm.rows).toEqual(['a', 'b', 'c', 'd'])
    expect(vm.fetchPage.mock.calls.map(([n]) => n)).toEqual([1, 2, 3])
    expect(vm.hasMore).toBe(false)
    await vm.loadFirstPage()
    expect(vm.rows).toEqual(['a', 'b'])
  })

  it('starts nothing while a load runs', async () => {
    let release
    const vm = pageWith([page(['a'], 1, 2)])
    vm.fetchPage.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
    const first = vm.loadFirstPage()
    vm.loadFirstPage()
    vm.onReachBottom()
    release({ ok: true, items: ['a'], currentPage: 1, totalPage: 2 })
    await first
    expect(vm.fetchPage).toHaveBeenCalledTimes(1)
    expect(vm.loading).toBe(false)
  })

  it.each([
    ['a success', [page(['a'], 1, 1)]],
    ['a refused answer', [{ error_code: 3 }]],
    ['a thrown failure', [new Error('down')]],
  ])('pull-down refresh ends after %s', async (_, pages) => {
    const vm = pageWith(pages)
    await vm.onPullDownRefresh()
    expect(vm.kavioPageEntry.refreshing).toBe(false)
    expect(vm.loading).toBe(false)
  })

  it('pull-down refresh during a running load ends when that load ends, without a second call', async () => {
    let release
    const vm = pageWith([page(['a'], 1, 1)])
    vm.fetchPage.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
    vm.loadFirstPage()
    const refresh = vm.onPullDownRefresh()
    await Promise.resolve()
    expect(vm.kavioPageEntry.refreshing).toBe(true)
    release({ ok: true, items: ['a'], currentPage: 1, totalPage: 1 })
    await refresh
    expect(vm.kavioPageEntry.refreshing).toBe(false)
    expect(vm.fetchPage).toHaveBeenCalledTimes(1)
  })

  it('pull-down refresh ends when the page refuses to load', async () => {
    const vm = pageWith([page(['a'], 1, 1)], { canLoad: () => false })
    await vm.onPullDownRefresh()
    expect(vm.fetchPage).not.toHaveBeenCalled()
    expect(vm.kavioPageEntry.refreshing).toBe(false)
  })

  it('a failed next page is reported, keeps the list and is retried', async () => {
    let failNext = true
    const vm = pageWith((n) => (n === 2 && failNext ? { error_code: 9, error_reason: '忙' } : page([`p${n}`], n, 3)))
    await vm.loadFirstPage()
    await vm.onReachBottom()
    expect([vm.rows, vm.loadError, vm.hasMore]).toEqual([['p1'], 'next', true])
    expect(vm.onLoadFailure).toHaveBeenCalledWith(expect.objectContaining({ reason: '忙' }), 'next')
    failNext = false
    await vm.retryLoad()
    expect([vm.rows, vm.loadError]).toEqual([['p1', 'p2'], ''])
  })

  it('a failed first page is retried from the first page', async () => {
    let fail = true
    const vm = pageWith(() => (fail ? new Error('down') : page(['a'], 1, 1)))
    await vm.loadFirstPage()
    expect([vm.rows, vm.loadError]).toEqual([[], 'first'])
    fail = false
    await vm.retryLoad()
    expect([vm.rows, vm.loadError]).toEqual([['a'], ''])
    expect(vm.fetchPage.mock.calls.map(([n]) => n)).toEqual([1, 1])
  })
})
