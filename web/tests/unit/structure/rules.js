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

const resolveFrom = (from, spec) => posix.normalize(posix.join(posix.dirname(from), spec))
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
