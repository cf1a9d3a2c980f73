#!/usr/bin/env node
// Script bytes of the built web client, raw and Brotli-compressed (entry
// chunk and total), beside the figures of an earlier build of this client.
// Usage: node bench/web-size/run.mjs [dist folder]   (builds web/dist first
// when it is missing)
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import { join, dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants } from 'node:zlib'
import { execFileSync } from 'node:child_process'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
const dist = resolve(process.argv[2] ?? join(root, 'web/dist'))

const REFERENCE_RAW = 1028094
const REFERENCE_BROTLI = 314851
const ENTRY_GOAL_BROTLI = 60 * 1024
const TOTAL_GOAL_BROTLI = 157 * 1024

if (!existsSync(join(dist, 'index.html'))) {
  console.log(`no build in ${dist}; running vite build`)
  execFileSync('npx', ['vite', 'build'], { cwd: join(root, 'web'), stdio: 'inherit' })
}

const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } }).length

function scripts(folder, prefix = '') {
  const out = []
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name)
    if (entry.isDirectory()) out.push(...scripts(path, `${prefix}${entry.name}/`))
    else if (/\.m?js$/.test(entry.name)) out.push({ name: `/${prefix}${entry.name}`, path })
  }
  return out
}

const html = readFileSync(join(dist, 'index.html'), 'utf8')
const entryMatch = /<script[^>]*type="module"[^>]*src="([^"]+)"/.exec(html)
if (!entryMatch) {
  console.error('index.html names no module script')
  process.exit(1)
}
const entryName = entryMatch[1]
const files = scripts(dist).map((file) => {
  const bytes = readFileSync(file.path)
  return { ...file, raw: bytes.length, br: brotli(bytes) }
})
const entry = files.find((file) => file.name === entryName)
const total = files.reduce((sum, file) => ({ raw: sum.raw + file.raw, br: sum.br + file.br }), { raw: 0, br: 0 })

const n = (value) => value.toLocaleString('en-US').padStart(11)
const pct = (value, of) => `${((100 * value) / of).toFixed(1).padStart(5)} %`
console.log(`web client scripts in ${dist}: ${files.length} files`)
console.log(`${''.padEnd(31)}${'raw bytes'.padStart(11)}${'brotli'.padStart(11)}`)
console.log(`entry ${entryName.padEnd(26).slice(0, 26)}${n(entry.raw)}${n(entry.br)}`)
console.log(`${'total'.padEnd(31)}${n(total.raw)}${n(total.br)}`)
console.log(`${'earlier build (reference)'.padEnd(31)}${n(REFERENCE_RAW)}${n(REFERENCE_BROTLI)}`)
console.log(`${'total / reference'.padEnd(31)}${pct(total.raw, REFERENCE_RAW).padStart(11)}${pct(total.br, REFERENCE_BROTLI).padStart(11)}`)
console.log(`entry chunk compressed: ${entry.br.toLocaleString('en-US')} bytes, goal at most ${ENTRY_GOAL_BROTLI.toLocaleString('en-US')} (${pct(entry.br, ENTRY_GOAL_BROTLI).trim()} of it)`)
console.log(`total compressed: ${total.br.toLocaleString('en-US')} bytes, goal at most ${TOTAL_GOAL_BROTLI.toLocaleString('en-US')} (${pct(total.br, TOTAL_GOAL_BROTLI).trim()} of it; ${pct(total.br, REFERENCE_BROTLI).trim()} of the reference)`)
const largest = [...files].sort((a, b) => b.br - a.br).slice(0, 8)
console.log('largest chunks (brotli):')
for (const file of largest) console.log(`  ${file.name.padEnd(52)}${n(file.raw)}${n(file.br)}`)
