// Reading a source tree for the structure rules: its files, where each sits,
// the code of a file without its comments, and the string literals in it.
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join, relative, extname, sep } from 'node:path'

export function sourceFiles(dir, out = []) {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) sourceFiles(path, out)
    else if (['.vue', '.js', '.mjs'].includes(extname(name))) out.push(path)
  }
  return out
}

// Every source file under `root` as { path (relative, '/'-separated), text }.
export function readTree(root) {
  return sourceFiles(root).map((file) => ({ path: relative(root, file).split(sep).join('/'), text: readFileSync(file, 'utf8') }))
}

// The script blocks of a single-file component, or the whole of a script file.
export function scriptOf(path, text) {
  if (!path.endsWith('.vue')) return text
  return [...text.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/gi)].map((match) => match[1]).join('\n')
}

// Where a regular expression literal may start: after an operator or an
// opening bracket, not after a value (where "/" divides).
const startsRegex = (before) => before === '' || /[(,=:[!&|?{};+\-*%<>~^]$/.test(before) || /\b(return|typeof)$/.test(before)

// The code without its comments (`plain`), and split into its string
// literals (quotes and template literals, a template's text read as one
// piece; `strings`) and the rest (`code`, regular expression literals
// dropped). Enough of JavaScript's lexing for source
// written the way this project writes it.
export function lex(code) {
  const strings = []
  let rest = ''
  let plain = ''
  let i = 0
  while (i < code.length) {
    const c = code[i]
    const next = code[i + 1]
    if (c === '/' && next === '/') {
      while (i < code.length && code[i] !== '\n') i += 1
    } else if (c === '/' && next === '*') {
      const end = code.indexOf('*/', i + 2)
      i = end < 0 ? code.length : end + 2
    } else if (c === '/' && startsRegex(rest.trimEnd())) {
      let inClass = false
      const start = i
      i += 1
      while (i < code.length && code[i] !== '\n' && (inClass || code[i] !== '/')) {
        if (code[i] === '\\') i += 1
        else if (code[i] === '[') inClass = true
        else if (code[i] === ']') inClass = false
        i += 1
      }
      i += 1
      rest += ' /regex/ '
      plain += code.slice(start, i)
    } else if (c === "'" || c === '"' || c === '`') {
      let value = ''
      const start = i
      i += 1
      while (i < code.length && code[i] !== c) {
        if (code[i] === '\\') {
          value += code[i + 1] ?? ''
          i += 2
        } else {
          value += code[i]
          i += 1
        }
      }
      i += 1
      strings.push(value)
      rest += ' "" '
      plain += code.slice(start, i)
    } else {
      rest += c
      plain += c
      i += 1
    }
  }
  return { strings, code: rest, plain }
}
