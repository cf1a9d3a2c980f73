// What the whole-client walks visit: every page of the build, each at an
// address whose query names records of the stand-in's seed.
import { existsSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { webRoot } from './web-client.mjs'
import { PAGE_TABLE } from '../../../web/src/core/pageTable.js'

// The page table's rows whose page the client has ("/pages/mine/profile/index"
// → web/src/pages/mine/profile/index.vue), as the router registers them.
export function builtRoutes() {
  return PAGE_TABLE.map((row) => row.route).filter((route) => existsSync(join(webRoot, 'src', `${route}.vue`)))
}

// One statement against the stack's service database.
export const serviceSql = (stack, statement) =>
  execFileSync('sqlite3', [join(stack.serviceDataDir, 'kavio-service.db'), statement], { encoding: 'utf8' }).trim()

// The query each page is opened with, by route (pages without one open bare).
export function pageQueries(stack) {
  const sql = (statement) => serviceSql(stack, statement)
  const course = sql('SELECT id FROM courses WHERE examination_id = 1 ORDER BY sort, id LIMIT 1')
  const paperCourse = sql(
    'SELECT c.id FROM courses c JOIN papers p ON p.course_id = c.id WHERE c.examination_id = 1 ORDER BY c.sort, c.id LIMIT 1',
  )
  const q = (params) => `?${new URLSearchParams(params)}`
  return {
    '/pages/course_list/index': q({ title: '我的课程' }),
    '/pages/chapter_menu_list/index': q({ course_id: course, title_name: '章节练习' }),
    '/pages/course_paper_list/index': q({ examination_id: 1, title: '历年真题' }),
    '/pages/chapter_menu_paper_list/index': q({ course_id: paperCourse, title_name: '历年真题' }),
    '/pages/user_question_chapter_list/index': q({ title: '错题本', title_name: '错题本' }),
    '/pages/webview/index': q({ url: `${stack.serviceOrigin}/m/products/detail?product_id=5` }),
  }
}
