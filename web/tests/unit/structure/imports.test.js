// The folders say what they hold, and these rules keep them honest by reading
// every import of every source file:
// - layers only look down: pages → components → core → framework (styles sit
//   beside the framework; main.js and App.vue start the app and may import
//   anything);
// - a page imports no other page, a component no page;
// - the answering engine (core/engine) decides, it does not act: no request
//   layer, no service calls, no UI, no platform, no configuration;
// - so are the journal's rules (core/journal/rules): the outbox's order, the
//   review's choice, the import's merge decide over plain records; the
//   journal's store (IndexedDB) and its acting side live beside them;
// - the journal is one module: the rest of the client reaches it through
//   its index (the wired journal), its line, its review and its rules,
//   never its store, schema, accounts or the journal's maker;
// - only the service layer (core/api) sends calls and reads envelopes: the
//   request layer (core/request.js) and the envelope reading
//   (core/envelope.js) have no other importer.
import { describe, it, expect } from 'vitest'
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join, relative, extname, dirname, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../../../src')

function sourceFiles(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) sourceFiles(path, out)
    else if (['.vue', '.js', '.mjs'].includes(extname(name))) out.push(path)
  }
  return out
}

// The relative paths a file imports: static imports and re-exports,
// side-effect imports, dynamic import() and import.meta.glob patterns.
const IMPORT_PATTERNS = [
  /\bimport\s+[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/g,
  /\bexport\s+[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/g,
  /\bimport\s*['"]([^'"]+)['"]/g,
  /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
  /\bimport\.meta\.glob\s*\(\s*['"]([^'"]+)['"]/g,
]

// Comment lines and blocks that start a line are dropped first, so prose that
// mentions a path is no import (a "/*" inside a string, as in a glob, stays).
const withoutComments = (text) => text.replace(/^\s*\/\*[\s\S]*?\*\//gm, '').replace(/^\s*\/\/.*$/gm, '')

export function importsOf(text) {
  const code = withoutComments(text)
  const found = new Set()
  for (const pattern of IMPORT_PATTERNS) for (const match of code.matchAll(pattern)) found.add(match[1])
  return [...found].filter((path) => path.startsWith('.'))
}

const LAYERS = { framework: 0, styles: 0, core: 1, components: 2, pages: 3 }

// Where a file (a path relative to src, '/'-separated) sits.
export function placeOf(path) {
  const [top, second] = path.split('/')
  const layer = top in LAYERS ? LAYERS[top] : Infinity
  return { top, layer, page: top === 'pages' ? second : null }
}

const ENGINE = /^core\/(engine|journal\/rules)\//
const REQUEST_LAYER = /^core\/(request|envelope)\.js$/
const SERVICE_LAYER = /^core\/api\//
const UI_OR_PLATFORM = /^(core\/ui\.js|framework\/(index\.js|platform\/|components\/|widgets\/))/
const CONFIGURATION = /^core\/config(\.js$|\/)/
const JOURNAL = /^core\/journal\//
const JOURNAL_INSIDES = /^core\/journal\/(store|schema|journal|account)\.js$/

// The rules one import breaks (from and to: paths relative to src).
export function crossings(from, to) {
  const a = placeOf(from)
  const b = placeOf(to)
  const broken = []
  if (b.layer > a.layer) broken.push(`${a.top} imports the upper layer ${b.top}`)
  if (a.page && b.page && a.page !== b.page) broken.push('a page imports another page')
  if (ENGINE.test(from)) {
    if (REQUEST_LAYER.test(to) || SERVICE_LAYER.test(to)) broken.push('the engine calls the service')
    if (UI_OR_PLATFORM.test(to)) broken.push('the engine reaches the UI or the platform')
    if (CONFIGURATION.test(to)) broken.push('the engine reads the configuration')
  }
  if (JOURNAL_INSIDES.test(to) && !JOURNAL.test(from)) broken.push("the journal's insides reached from outside it")
  if (REQUEST_LAYER.test(to) && !SERVICE_LAYER.test(from) && !REQUEST_LAYER.test(from)) broken.push('the request layer used outside core/api')
  return broken
}

function allCrossings() {
  const found = []
  for (const file of sourceFiles(SRC)) {
    const from = relative(SRC, file).split(sep).join('/')
    for (const imported of importsOf(readFileSync(file, 'utf8'))) {
      const to = relative(SRC, resolve(dirname(file), imported))
        .split(sep)
        .join('/')
      for (const rule of crossings(from, to)) found.push(`${from} → ${to}: ${rule}`)
    }
  }
  return found
}

describe('what an import may cross', () => {
  it.each([
    ['a page uses a component, core and the framework', 'pages/home/index.vue', 'components/Popup.vue', []],
    ['a page its own model', 'pages/home/index.vue', 'pages/home/model.js', []],
    ['a component imports a page', 'components/comments/CommentCard.vue', 'pages/user_comments/model.js', ['components imports the upper layer pages']],
    ['a page imports another page', 'pages/comments/index.vue', 'pages/user_comments/model.js', ['a page imports another page']],
    ['core imports a component', 'core/home.js', 'components/kits/paging.js', ['core imports the upper layer components']],
    ['the framework imports core', 'framework/router.js', 'core/navigation.js', ['framework imports the upper layer core']],
    ['a page uses the request layer', 'pages/home/index.vue', 'core/request.js', ['the request layer used outside core/api']],
    ['a component reads an envelope', 'components/kits/paging.js', 'core/envelope.js', ['the request layer used outside core/api']],
    ['the service layer uses it', 'core/api/call.js', 'core/request.js', []],
    ['the engine calls the service', 'core/engine/mixin.js', 'core/api/practice.js', ['the engine calls the service']],
    ['the engine shows a toast', 'core/engine/mixin.js', 'core/ui.js', ['the engine reaches the UI or the platform']],
    ['the engine reads storage', 'core/engine/studyModes.js', 'framework/platform/index.js', ['the engine reaches the UI or the platform']],
    ['the engine reads the configuration', 'core/engine/index.js', 'core/config/images.js', ['the engine reads the configuration']],
    ['the engine reads values', 'core/engine/fields.js', 'core/values.js', []],
    ['main.js starts the app', 'main.js', 'pages/home/index.vue', []],
    ['the journal rules open the database', 'core/journal/rules/outbox.js', 'framework/platform/database.js', ['the engine reaches the UI or the platform']],
    ['the journal rules send', 'core/journal/rules/outbox.js', 'core/api/practice.js', ['the engine calls the service']],
    ['the journal rules read the engine', 'core/journal/rules/entry.js', 'core/engine/types.js', []],
    ['the journal store opens the database', 'core/journal/store.js', 'framework/platform/database.js', []],
    ['a page uses the wired journal', 'pages/home/index.vue', 'core/journal/index.js', []],
    ['a component reads a journal rule', 'components/question/session/sequence.js', 'core/journal/rules/outbox.js', []],
    ["a page reaches the journal's store", 'pages/journal_stats/index.vue', 'core/journal/store.js', ["the journal's insides reached from outside it"]],
    ["core opens the journal's database itself", 'core/app.js', 'core/journal/schema.js', ["the journal's insides reached from outside it"]],
    ['the wired journal makes its journal', 'core/journal/index.js', 'core/journal/journal.js', []],
  ])('%s', (_, from, to, expected) => {
    expect(crossings(from, to)).toEqual(expected)
  })

  it('reads every kind of import and no comment', () => {
    const text = [
      "import a from './a.js'",
      "import { b,\n  c } from '../b.js'",
      "import './side.css'",
      "export { d } from './d.js'",
      "export * from './e.js'",
      "const f = () => import('./f.vue')",
      "const g = import.meta.glob('../pages/*/index.vue')",
      "// import { x } from './commented.js'",
      "/* import y from './block.js' */",
      "import { platform } from 'vue'",
    ].join('\n')
    expect(importsOf(text).sort()).toEqual(['../b.js', '../pages/*/index.vue', './a.js', './d.js', './e.js', './f.vue', './side.css'].sort())
  })
})

describe('the source tree', () => {
  it('crosses no folder rule', () => {
    expect(allCrossings()).toEqual([])
  })
})
