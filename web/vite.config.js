import { defineConfig, loadEnv } from 'vite'
import vue from '@vitejs/plugin-vue'
import { cpSync, existsSync, readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { CONTENT_POLICY_FILE, contentSecurityPolicy } from './content-policy.js'

const staticDir = fileURLToPath(new URL('./static', import.meta.url))
const sourceDir = fileURLToPath(new URL('./src/', import.meta.url))

// Pages are loaded on demand, but one chunk per page and per shared module
// gave about seventy files of a few hundred bytes each: every one of them is
// compressed on its own inside the executable (Brotli finds little to reuse
// in a small file) and costs a request of its own. Pages are bundled by the
// area a learner moves around in instead; a page or a module no area names
// keeps a chunk of its own (a new page stays out of the others until it is
// placed here on purpose).
const pagesOf = (...names) => names.map((name) => `pages/${name}/`)
const CHUNK_AREAS = {
  question: [
    ...pagesOf('training_question', 'questions_explain', 'questions_simulated', 'question_result', 'node_result'),
    ...pagesOf('simulated_exam_start', 'simulated_exam_detail', 'simulated_exam_result', 'comments', 'journal_review'),
    'components/question/',
    'components/discussion/',
    'components/feedback/',
    'components/notes/',
    'components/study/',
    'core/engine/',
    'core/practice/',
    'core/study/',
    'core/discussion/',
  ],
  catalogue: [
    ...pagesOf('home', 'category', 'examination_course', 'exam_menu', 'course_list', 'chapter_menu_list'),
    ...pagesOf('chapter_menu_paper_list', 'course_paper_list'),
    'components/QuestionBankCard.vue',
    'components/SearchBar.vue',
    'components/TabStrip.vue',
    'components/ProgressList.vue',
    'components/ProgressRow.vue',
    'components/kits/progressListPage.js',
  ],
  library: [
    ...pagesOf('wrong_questions', 'wrong_paper_list', 'collect_questions', 'collect_question_list', 'user_question_chapter_list'),
    ...pagesOf('notes', 'note_paper_list', 'notes_list', 'user_comments', 'user_comment_list', 'user_comment_reply_list'),
    ...pagesOf('user_comment_favorites_list'),
    'components/CollectionOverview.vue',
    'components/comments/',
    'components/kits/collectionOverviewPage.js',
    'components/kits/commentListPage.js',
  ],
  account: pagesOf('start', 'login', 'multiple_account', 'mine', 'user_orders', 'webview'),
}
function sourcePath(moduleId) {
  const path = moduleId.replace(/\\/g, '/').replace(/\?.*$/, '')
  return path.startsWith(sourceDir) ? path.slice(sourceDir.length) : null
}
function chunkArea(moduleId) {
  const path = sourcePath(moduleId)
  if (path === null) return null
  for (const [area, prefixes] of Object.entries(CHUNK_AREAS)) {
    if (prefixes.some((prefix) => path.startsWith(prefix))) return area
  }
  return null
}
const CODE_SPLITTING = {
  groups: [
    // What the first page needs stays in the entry chunk.
    { name: 'index', tags: ['$initial'], priority: 10 },
    // Modules that several areas use, outside any page of their own.
    {
      name: 'shared',
      test: (id) => {
        const path = sourcePath(id)
        return path !== null && !path.startsWith('pages/') && chunkArea(id) === null
      },
      priority: 5,
    },
    { name: chunkArea, priority: 1 },
  ],
}

// Pages address icons and images by fixed paths under /static/, so the folder
// is copied as it is instead of going through Vite's hashed asset pipeline.
function copyStaticFolder() {
  let outDir = 'dist'
  return {
    name: 'kavio-copy-static',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir
    },
    closeBundle() {
      if (existsSync(staticDir)) cpSync(staticDir, `${outDir}/static`, { recursive: true })
    },
  }
}

// The night-mode switch has to run before the first paint, so it is a plain
// blocking script ahead of the client's modules; the content policy runs no
// inline script, so it is a file of its own, served as it is (there is
// nothing in it to bundle, and Vite bundles only module scripts).
const FIRST_PAINT_FILE = 'first-paint.js'
function firstPaintScript() {
  const source = () => readFileSync(fileURLToPath(new URL(`./${FIRST_PAINT_FILE}`, import.meta.url)), 'utf8')
  return {
    name: 'kavio-first-paint',
    transformIndexHtml: () => [{ tag: 'script', attrs: { src: `/${FIRST_PAINT_FILE}` }, injectTo: 'head' }],
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: FIRST_PAINT_FILE, source: source() })
    },
  }
}

// The content policy the built client runs under, made from this build's
// settings (content-policy.js says why each source is there) and written
// beside index.html: the host embeds it and sends it with every file, and
// the browser suites serve it.
function contentPolicyFile(serviceOrigin) {
  return {
    name: 'kavio-content-policy',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: CONTENT_POLICY_FILE, source: `${contentSecurityPolicy({ serviceOrigin })}\n` })
    },
  }
}

// The service the client talks to outside the desktop host (a build
// setting); the development server forwards the API paths to it so that a
// page served from localhost calls its own origin.
const DEFAULT_SERVICE_ORIGIN = 'http://127.0.0.1:8720'

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, process.cwd(), 'VITE_')
  const service = (env.VITE_KAVIO_SERVICE_ORIGIN || process.env.VITE_KAVIO_SERVICE_ORIGIN || DEFAULT_SERVICE_ORIGIN).replace(/\/+$/, '')
  return {
    base: '/',
    publicDir: false,
    plugins: [vue(), copyStaticFolder(), firstPaintScript(), contentPolicyFile(service)],
    server: {
      fs: { allow: ['.'] },
      proxy: {
        '/wxcx/': { target: service, changeOrigin: true },
        '/api/': { target: service, changeOrigin: true },
      },
    },
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      assetsDir: 'assets',
      rolldownOptions: { output: { codeSplitting: CODE_SPLITTING } },
    },
    test: {
      environment: 'happy-dom',
      include: ['src/**/*.test.js', 'tests/unit/**/*.test.js'],
    },
  }
})
