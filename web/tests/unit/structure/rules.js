// The structure rules beyond what an import may cross (imports.test.js), each
// a function from a source tree (readTree) to the list of what breaks it, one
// line per finding.
import { posix } from 'node:path'
import { lex, scriptOf } from './tree.js'

const top = (path) => path.split('/')[0]

// The layer a file sits in, for the re-export rule: the four layers, and
// inside core the service layer (core/api) and the request layer under it.
export function areaOf(path) {
  if (path.startsWith('core/api/')) return 'core/api'
  if (/^core\/(request|envelope|crypto)\.js$/.test(path)) return 'the request layer'
  return ['pages', 'components', 'core', 'framework', 'styles'].includes(top(path)) ? top(path) : 'the app'
}

const resolveFrom = (from, target) => posix.normalize(posix.join(posix.dirname(from), target))
const plainScript = ({ path, text }) => lex(scriptOf(path, text))

// A re-export hides where a function comes from; within one layer it is a
// module's index, across layers it is a second name for another layer's
// function. So `export ... from` names only the re-exporting file's layer.
export function reExportsAcrossLayers(tree) {
  const found = []
  for (const file of tree) {
    const { plain } = plainScript(file)
    for (const match of plain.matchAll(/\bexport\s+(?:\*(?:\s+as\s+\w+)?|\{[^}]*\})\s*from\s*['"]([^'"]+)['"]/g)) {
      if (!match[1].startsWith('.')) continue
      const to = resolveFrom(file.path, match[1])
      if (areaOf(to) !== areaOf(file.path)) found.push(`${file.path} re-exports ${to} (${areaOf(file.path)} → ${areaOf(to)})`)
    }
  }
  return found
}

// The service's transport is the request layer's and core/api's alone: the
// platform (framework/platform) defines it, nobody else calls it.
const SENDS = /^(core\/api\/|core\/request\.js$|framework\/platform\/)/

export function platformRequestsOutsideApi(tree) {
  const found = []
  for (const file of tree) {
    if (SENDS.test(file.path)) continue
    for (const match of plainScript(file).code.matchAll(/\bplatform\s*\.\s*(request|uploadFile)\b/g)) found.push(`${file.path} calls platform.${match[1]}`)
  }
  return found
}

// A service endpoint as the service layer names it: "questions/list",
// "user_comments/update_image" (two snake-case words), or any path under the
// service's /api/ or /wxcx/ base. A media type ("image/webp") has the same
// shape and is none.
const MEDIA_TYPES = /^(application|audio|font|image|message|model|multipart|text|video)\//
export function looksLikeEndpoint(value) {
  if (/^\/?(api|wxcx)\/[a-z]/.test(value)) return true
  return /^[a-z][a-z0-9_]*\/[a-z][a-z0-9_]*$/.test(value) && !MEDIA_TYPES.test(value)
}

export function endpointsOutsideApi(tree) {
  const found = []
  for (const file of tree) {
    if (SENDS.test(file.path)) continue
    for (const value of plainScript(file).strings) if (looksLikeEndpoint(value)) found.push(`${file.path} names the endpoint '${value}'`)
  }
  return found
}

// ---- pure modules ----

// The modules the README and the framework's README call pure: the answering
// engine, the exam's, the practice's and the discussion's rules, the value
// readers, and a page's model beside its index.vue. They decide over plain values and act on nothing, so
// nothing they import, however indirectly, may act: call the service, reach
// the platform (storage, requests, the window), show UI or navigate.
export const PURE_MODULES = ['core/engine/**', 'core/exams.js', 'core/practice/**', 'core/discussion/**', 'core/values.js', 'pages/*/model.js']

// What acts when imported or called: the request layer (and so every
// service call in core/api, which goes through it), toasts and dialogs,
// navigation, the platform and the framework's page machinery, and views.
const ACTING =
  /^(core\/(request|envelope|crypto|ui|navigation|app|webview)\.js$|framework\/(index\.js|router\.js|app\.js|page\.js|events\.js|platform\/)|components\/|pages\/[^/]+\/index\.vue$)/
// The configuration is settings read once at start (it asks the platform
// which host it runs in); a rule may read them, so the walk stops there.
const SETTINGS = /^core\/config\//

const escape = (text) => text.replace(/[.]/g, '\\.')
const glob = (pattern) =>
  new RegExp(
    `^${pattern
      .split('**')
      .map((part) => part.split('*').map(escape).join('[^/]+'))
      .join('.+')}$`,
  )
export const isDeclaredPure = (path, declared = PURE_MODULES) => declared.some((pattern) => glob(pattern).test(path))

// Relative imports of a file, resolved against its own folder.
export function importedPaths({ path, text }) {
  const { plain } = lex(scriptOf(path, text))
  const found = new Set()
  for (const match of plain.matchAll(/\b(?:import|export)\s+[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(?\s*['"]([^'"]+)['"]/g)) {
    const target = match[1] ?? match[2]
    if (target.startsWith('.')) found.add(resolveFrom(path, target))
  }
  return [...found]
}

export function impureImportsOfPureModules(tree, declared = PURE_MODULES) {
  const byPath = new Map(tree.map((file) => [file.path, file]))
  const found = []
  for (const file of tree) {
    if (!isDeclaredPure(file.path, declared)) continue
    // a walk of the import graph from the pure module, remembering the way
    const seen = new Set([file.path])
    const queue = [[file.path]]
    while (queue.length) {
      const way = queue.shift()
      for (const next of importedPaths(byPath.get(way[way.length - 1]) ?? { path: '', text: '' })) {
        if (seen.has(next)) continue
        seen.add(next)
        if (ACTING.test(next)) found.push(`${[...way, next].join(' → ')} (${file.path} is pure)`)
        else if (byPath.has(next) && !SETTINGS.test(next)) queue.push([...way, next])
      }
    }
  }
  return found
}

// ---- state shared between pages ----

// Pages and the components they are built from share no field of the app
// record (globalData, getApp()) and set nothing on the window: what one page
// learns and another reads is a named state in core, with its own functions.
export function sharedGlobalsInViews(tree) {
  const found = []
  for (const file of tree) {
    if (!/^(pages|components)\//.test(file.path)) continue
    const { code } = plainScript(file)
    for (const match of code.matchAll(/\b(globalData|getApp)\b/g)) found.push(`${file.path} uses the app record's ${match[1]}`)
    for (const match of code.matchAll(/\b((?:globalThis|window)\s*\.\s*[\w$]+)\s*=(?!=)/g)) found.push(`${file.path} sets ${match[1].replace(/\s/g, '')}`)
  }
  return found
}

// ---- styles ----

// The top-level selectors of a style sheet; a nested rule counts as its
// parent's, an at-rule (@media, @supports, @keyframes) is looked into, and
// a keyframe's steps are no selectors.
export function selectorsOf(css) {
  const found = []
  const stack = []
  let text = ''
  for (const c of css.replace(/\/\*[\s\S]*?\*\//g, '')) {
    if (c === '{') {
      const prelude = text.trim()
      const inKeyframes = stack.includes('keyframes')
      if (/^@keyframes\b/.test(prelude)) stack.push('keyframes')
      else if (prelude.startsWith('@')) stack.push('at-rule')
      else if (inKeyframes || stack.includes('rule')) stack.push('nested')
      else {
        found.push(...prelude.split(',').map((selector) => selector.trim()))
        stack.push('rule')
      }
      text = ''
    } else if (c === '}') {
      stack.pop()
      text = ''
    } else if (c === ';') text = ''
    else text += c
  }
  return found
}

// The component's own block: the first class its template (or its render
// function) names, without its part or variant (k-fb__hint: k-fb).
const ownBlockOf = (text) => {
  const first = /<template>[\s\S]*?\bclass="\s*([\w-]+)/.exec(text) ?? /\bclass:\s*\[?\s*['"]([\w-]+)/.exec(text)
  return first ? first[1].replace(/(__|--).*$/, '') : null
}

// A selector of the block: `.block`, `.block__part`, `.block--variant`,
// `.block-thing`, also under the palette's `:root[...]` switch.
const ofBlock = (selector, block) => {
  const rest = selector.replace(/^:root(\[[^\]]*\])*\s+/, '')
  return block !== null && (rest === `.${block}` || new RegExp(`^\\.${block.replace(/-/g, '\\-')}([_-]|[.:#\\[\\s>+~]|$)`).test(rest))
}

// Every style of a component or a page reaches only its own markup: it is
// scoped, or each of its selectors belongs to the component's own block.
// These still style markup of other blocks (their children's, the popup's
// panel, the page body while a popup is open) unscoped; each leaves the list
// once it is scoped with :deep() and :global() where it means to reach out.
export const STYLES_STILL_REACHING_OUT = [
  'components/Popup.vue',
  'components/question/AnalysisBlock.vue',
  'components/question/ExamQuestionCard.vue',
  'components/question/OptionBadge.vue',
  'components/question/OptionList.vue',
  'components/question/QuestionCard.vue',
  'components/study/DrawingDialog.vue',
  'components/study/ExpandPopup.vue',
  'components/study/SettingsPopup.vue',
  'framework/components/Overlays.vue',
]
export function unscopedStyles(tree) {
  const found = []
  for (const { path, text } of tree) {
    if (!path.endsWith('.vue')) continue
    const block = ownBlockOf(text)
    for (const [, attributes, css] of text.matchAll(/<style\b([^>]*)>([\s\S]*?)<\/style>/gi)) {
      if (/\bscoped\b/.test(attributes)) continue
      const strays = selectorsOf(css).filter((selector) => !ofBlock(selector, block))
      if (strays.length) found.push(`${path}: ${strays[0]}${strays.length > 1 ? ` (+${strays.length - 1})` : ''} outside .${block ?? '?'}, unscoped`)
    }
  }
  return found
}
