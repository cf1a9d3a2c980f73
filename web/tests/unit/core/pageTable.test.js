// Rules that tie the page table, the navigation maps and the page folders
// together: whatever address the client maps lands on a row, and every row
// has its page once that page is built.
import { existsSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { PAGE_TABLE, TAB_BAR, appLinkMap, namedRoutes, tabRoutes } from '../../../src/core/pageTable.js'
import { ROUTES, TAB_ROUTES, mapAppSchemeToRoute, urlMap } from '../../../src/core/navigation.js'

// the suite runs from web/
const PAGES = `${resolve('src/pages')}/`
const ROWS = new Set(PAGE_TABLE.map((row) => row.route))
const routeOf = (address) => address.split('?')[0]

// Rows whose page is not built yet. Each leaves this list in the change that
// builds its folder; the rule below fails for a row that is built and still
// listed, and for one that is neither.
const PENDING = []

// The links whose page depends on their query, with the queries that pick
// each page.
const CHOSEN_BY_QUERY = [
  'app://user_questions/wrong_collect?type=1',
  'app://user_questions/wrong_collect?type=3',
  'app://user_questions/wrong_collect',
  'app://user_questions/new_wrong_collect?type=2',
  'app://user_questions/new_wrong_list?type=1',
  'app://user_questions/new_wrong_list?type=3',
  'app://user_questions/new_wrong_list',
  'app://questions/list?exam_mode=3',
  'app://questions/list?exam_mode=5',
  'app://questions/list?method=desktop_examination_questions',
  'app://questions/list?method=simulated_examination_questions&type=5',
  'app://questions/list?method=chapter',
]

describe('every address the client maps is a row of the page table', () => {
  it.each([...Object.keys(urlMap), ...CHOSEN_BY_QUERY])('%s', (link) => {
    const mapped = mapAppSchemeToRoute(link)
    expect(ROWS.has(routeOf(mapped))).toBe(true)
  })

  it.each(Object.entries(ROUTES))('ROUTES.%s', (_, route) => expect(ROWS.has(route)).toBe(true))

  it('the tab routes, the tab bar and the rows agree', () => {
    expect(TAB_ROUTES).toEqual(tabRoutes())
    expect(TAB_BAR.items.map((item) => `/${item.pagePath}`)).toEqual(TAB_ROUTES)
    expect(TAB_ROUTES).toEqual([ROUTES.HOME, ROUTES.MINE])
  })

  it('the maps are the rows read back', () => {
    expect(urlMap).toEqual(appLinkMap())
    expect(ROUTES).toEqual(namedRoutes())
    for (const row of PAGE_TABLE) for (const link of row.links || []) expect(urlMap[link]).toBe(row.route)
  })

  it('an app link claimed by two rows is refused', () => {
    const table = [
      { route: '/pages/a/index', links: ['app://x'] },
      { route: '/pages/b/index', links: ['app://x'] },
    ]
    expect(() => appLinkMap(table)).toThrow(/app:\/\/x/)
  })
})

describe('every row has its page folder once built', () => {
  it.each(PAGE_TABLE.map((row) => [row.route, PENDING.includes(row.route)]))('%s (pending: %s)', (route, pending) => {
    const built = existsSync(`${PAGES}${route.replace(/^\/pages\//, '')}.vue`)
    expect(built).toBe(!pending)
  })

  it('lists as pending only rows of the table', () => {
    for (const route of PENDING) expect(ROWS.has(route)).toBe(true)
  })
})
