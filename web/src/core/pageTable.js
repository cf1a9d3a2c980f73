// Every page address of the client with its display settings, in order; the
// first row is the first page. A page's component is registered only once its
// folder exists under pages/ (see pageLoaders). Colours are tokens (styles/
// tokens.css): their day values are the product's own (white bar, black title,
// light grey pages), and night mode swaps them with every other colour.

const PLAIN = { navBg: 'var(--k-nav-bg)', navColor: 'var(--k-nav-text)' }

export const PAGE_TABLE = [
  { route: '/pages/start/index', navigationStyle: 'custom' },
  { route: '/pages/training_question/index', ...PLAIN, title: '', background: 'var(--k-bg-page)', pullDown: false, noScroll: true },
  { route: '/pages/node_result/index' },
  { route: '/pages/home/index', navigationStyle: 'custom', title: '', background: 'var(--k-bg-surface)', pullDown: false, tabIndex: 0, darkText: true },
  { route: '/pages/examination_course/index', ...PLAIN, title: '每日一练' },
  { route: '/pages/category/index', ...PLAIN, title: '选择考试' },
  { route: '/pages/webview/index', ...PLAIN, title: '' },
  { route: '/pages/login/index', navigationStyle: 'custom' },
  { route: '/pages/multiple_account/index', ...PLAIN, title: '账号选择' },
  { route: '/pages/exam_menu/index', ...PLAIN, title: '我的题库', pullDown: false },
  { route: '/pages/course_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/chapter_menu_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/user_question_chapter_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/chapter_menu_paper_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/mine/index', ...PLAIN, title: '我的', tabIndex: 1 },
  { route: '/pages/mine/profile/index', ...PLAIN, title: '编辑资料' },
  { route: '/pages/mine/settings/index', ...PLAIN, title: '设置' },
  { route: '/pages/user_orders/index', ...PLAIN, title: '我的订单', pullDown: true },
  { route: '/pages/question_result/index', ...PLAIN, pullDown: false },
  { route: '/pages/wrong_questions/index', ...PLAIN, pullDown: false },
  { route: '/pages/wrong_paper_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/collect_questions/index', ...PLAIN, pullDown: false },
  { route: '/pages/collect_question_list/index', ...PLAIN, pullDown: false },
  { route: '/pages/notes/index', ...PLAIN, pullDown: false },
  { route: '/pages/notes_list/index', ...PLAIN, pullDown: true },
  { route: '/pages/note_paper_list/index', ...PLAIN, pullDown: true },
  { route: '/pages/user_comments/index', ...PLAIN, title: '我的评论', pullDown: false },
  { route: '/pages/user_comment_list/index', ...PLAIN, title: '评论详情', pullDown: true },
  { route: '/pages/user_comment_favorites_list/index', ...PLAIN, title: '赞过详情', pullDown: true },
  { route: '/pages/user_comment_reply_list/index', ...PLAIN, title: '回复详情', pullDown: true },
  { route: '/pages/comments/index', ...PLAIN, title: '我的评论', pullDown: true },
  { route: '/pages/simulated_exam_detail/index', ...PLAIN, title: '模拟考场', background: 'var(--k-bg-page)' },
  { route: '/pages/simulated_exam_result/index', ...PLAIN, title: '', background: 'var(--k-bg-page)' },
  { route: '/pages/simulated_exam_start/index', ...PLAIN, title: '模拟考场', pullDown: false },
  { route: '/pages/questions_simulated/index', ...PLAIN, title: '', background: 'var(--k-bg-exam)', pullDown: false, noScroll: true, noBounce: true },
  { route: '/pages/questions_explain/index', ...PLAIN, title: '', background: 'var(--k-bg-page)', pullDown: false, noScroll: true },
  { route: '/pages/course_paper_list/index', ...PLAIN, pullDown: true },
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
// `modules` maps "../pages/<name>/index.vue" to a dynamic import.
export function pageLoaders(modules, table = PAGE_TABLE) {
  const loaders = {}
  for (const row of table) {
    const file = `..${row.route}.vue`
    if (typeof modules[file] === 'function') loaders[row.route] = modules[file]
  }
  return loaders
}
