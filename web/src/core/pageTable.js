// Every page address of the client with its display settings, in order; the
// first row is the first page. A row may carry `name` (its key in ROUTES),
// `tabIndex` (a tab page), `links` (the app:// addresses that open it) and
// `scrollBar: false` (the page scrolls without a visible bar); navigation
// derives its maps from these rows only. A page's component is registered
// only once its folder exists under pages/ (see pageLoaders). Colours are
// tokens (styles/tokens.css): their day values are the product's own (white
// bar, black title, light grey pages), and night mode swaps them with every
// other colour.

const PLAIN = { navBg: 'var(--k-nav-bg)', navColor: 'var(--k-nav-text)' }

export const PAGE_TABLE = [
  { route: '/pages/start/index', navigationStyle: 'custom' },
  { route: '/pages/training_question/index', ...PLAIN, title: '', background: 'var(--k-bg-page)', pullDown: false, noScroll: true },
  { route: '/pages/node_result/index' },
  {
    route: '/pages/home/index',
    navigationStyle: 'custom',
    title: '',
    background: 'var(--k-bg-surface)',
    pullDown: false,
    scrollBar: false,
    tabIndex: 0,
    name: 'HOME',
    links: ['app://home'],
  },
  { route: '/pages/examination_course/index', ...PLAIN, title: '每日一练' },
  { route: '/pages/category/index', ...PLAIN, title: '选择考试', name: 'SELECT_EXAM', links: ['app://categories/menu', 'app://examinations/index'] },
  { route: '/pages/webview/index', ...PLAIN, title: '' },
  { route: '/pages/login/index', navigationStyle: 'custom', name: 'LOGIN', links: ['app://users/login', 'app://users/logout'] },
  { route: '/pages/multiple_account/index', ...PLAIN, title: '账号选择', links: ['app://users/multiple_account_login'] },
  {
    route: '/pages/exam_menu/index',
    ...PLAIN,
    title: '我的题库',
    pullDown: false,
    name: 'LIBRARY',
    links: ['app://home/exam_menu', 'app://course_menu/index'],
  },
  { route: '/pages/course_list/index', ...PLAIN, pullDown: false, links: ['app://courses/list'] },
  { route: '/pages/chapter_menu_list/index', ...PLAIN, pullDown: false, links: ['app://chapter_menus/index'] },
  { route: '/pages/user_question_chapter_list/index', ...PLAIN, pullDown: false, links: ['app://user_questions/chapter_index'] },
  { route: '/pages/chapter_menu_paper_list/index', ...PLAIN, pullDown: false, links: ['app://year_menus/list_old_exam'] },
  { route: '/pages/mine/index', ...PLAIN, title: '我的', tabIndex: 1, name: 'MINE', links: ['app://users/person'] },
  { route: '/pages/mine/profile/index', ...PLAIN, title: '编辑资料', name: 'MINE_PROFILE' },
  { route: '/pages/mine/settings/index', ...PLAIN, title: '设置', name: 'MINE_SETTINGS', links: ['app://settings/index'] },
  { route: '/pages/user_orders/index', ...PLAIN, title: '我的订单', pullDown: true, links: ['app://user/orders'] },
  {
    route: '/pages/question_result/index',
    ...PLAIN,
    pullDown: false,
    links: [
      'app://questions/daily_exercise_node_result',
      'app://questions/daily_exercise_complete_result',
      'app://questions/node_result',
      'app://questions/complete_result',
      'app://questions/point_result',
    ],
  },
  { route: '/pages/wrong_questions/index', ...PLAIN, pullDown: false },
  { route: '/pages/wrong_paper_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/collect_questions/index', ...PLAIN, pullDown: false },
  { route: '/pages/collect_question_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/notes/index', ...PLAIN, pullDown: false },
  { route: '/pages/notes_list/index', ...PLAIN, pullDown: true, name: 'NOTES', links: ['app://user_notes/list'] },
  { route: '/pages/note_paper_list/index', ...PLAIN, pullDown: true },
  { route: '/pages/user_comments/index', ...PLAIN, title: '我的评论', pullDown: false, links: ['app://user_comments/index'] },
  { route: '/pages/user_comment_list/index', ...PLAIN, title: '评论详情', pullDown: true, links: ['app://user_comments/list'] },
  { route: '/pages/user_comment_favorites_list/index', ...PLAIN, title: '赞过详情', pullDown: true, links: ['app://user_comment_favorites/list'] },
  { route: '/pages/user_comment_reply_list/index', ...PLAIN, title: '回复详情', pullDown: true, links: ['app://user_comment_reply/list'] },
  { route: '/pages/comments/index', ...PLAIN, title: '我的评论', pullDown: true },
  {
    route: '/pages/simulated_exam_detail/index',
    ...PLAIN,
    title: '模拟考场',
    background: 'var(--k-bg-page)',
    links: ['app://simulated_examination_paper/detail'],
  },
  {
    route: '/pages/simulated_exam_result/index',
    ...PLAIN,
    title: '',
    background: 'var(--k-bg-page)',
    links: ['app://simulated_examination_paper/complete_result'],
  },
  { route: '/pages/simulated_exam_start/index', ...PLAIN, title: '模拟考场', pullDown: false, links: ['app://simulated_examination/index'] },
  { route: '/pages/questions_simulated/index', ...PLAIN, title: '', background: 'var(--k-bg-exam)', pullDown: false, noScroll: true },
  { route: '/pages/questions_explain/index', ...PLAIN, title: '', background: 'var(--k-bg-page)', pullDown: false, noScroll: true },
  { route: '/pages/course_paper_list/index', ...PLAIN, pullDown: true, links: ['app://courses/old_exam'] },
  {
    route: '/pages/journal_review/index',
    ...PLAIN,
    title: '今日复习',
    background: 'var(--k-bg-page)',
    pullDown: false,
    noScroll: true,
    name: 'JOURNAL_REVIEW',
  },
  { route: '/pages/journal_stats/index', ...PLAIN, title: '学习统计', pullDown: false, name: 'JOURNAL_STATS' },
]

export const START_ROUTE = PAGE_TABLE[0].route

export const TAB_BAR = {
  style: { color: 'var(--k-tab-text)', selectedColor: 'var(--k-tab-selected)', backgroundColor: 'var(--k-tab-bg)', borderColor: 'var(--k-tab-border)' },
  items: [
    { pagePath: 'pages/home/index', text: '首页', iconPath: '/static/icons/tab-home.png', selectedIconPath: '/static/icons/tab-home-active.png' },
    { pagePath: 'pages/mine/index', text: '我的', iconPath: '/static/icons/tab-mine.png', selectedIconPath: '/static/icons/tab-mine-active.png' },
  ],
}

// Route → loader for the page components that exist, one chunk per page.
// `modules` maps "./pages/<name>/index.vue" (or "../pages/…", relative to
// a folder beside pages/) to a dynamic import.
export function pageLoaders(modules, table = PAGE_TABLE) {
  const loaders = {}
  for (const row of table) {
    const load = modules[`.${row.route}.vue`] ?? modules[`..${row.route}.vue`]
    if (typeof load === 'function') loaders[row.route] = load
  }
  return loaders
}

// ROUTES: name → route, for the rows that carry a name.
export function namedRoutes(table = PAGE_TABLE) {
  return Object.fromEntries(table.filter((row) => row.name).map((row) => [row.name, row.route]))
}

// The tab pages' routes in tab order.
export function tabRoutes(table = PAGE_TABLE) {
  return table
    .filter((row) => Number.isInteger(row.tabIndex))
    .sort((a, b) => a.tabIndex - b.tabIndex)
    .map((row) => row.route)
}

// urlMap: app:// address (without query) → route. An address claimed by two
// rows is a mistake in the table.
export function appLinkMap(table = PAGE_TABLE) {
  const map = {}
  for (const row of table) {
    for (const link of row.links || []) {
      if (Object.prototype.hasOwnProperty.call(map, link)) throw new Error(`app link ${link} is claimed by ${map[link]} and ${row.route}`)
      map[link] = row.route
    }
  }
  return map
}
