// Adds up the JUnit reports of every test step and prints one summary line.
// A step that could not run at all (listed in broken-steps.txt) counts as a
// failure, so a build error can never look like a green run.
import { readdirSync, readFileSync, existsSync } from 'node:fs'
import { join } from 'node:path'

const dir = process.argv[2]
let passed = 0
let failed = 0

for (const name of readdirSync(dir).filter((f) => f.endsWith('.xml'))) {
  const xml = readFileSync(join(dir, name), 'utf8')
  // Count leaf test cases; each failure/error element inside one marks it failed.
  const cases = xml.match(/<testcase\b[^>]*?(?:\/>|>[\s\S]*?<\/testcase>)/g) ?? []
  for (const c of cases) {
    if (/<(failure|error)\b/.test(c)) failed += 1
    else if (/<skipped\b/.test(c)) continue
    else passed += 1
  }
}

const brokenFile = join(dir, 'broken-steps.txt')
const broken = existsSync(brokenFile) ? readFileSync(brokenFile, 'utf8').split('\n').filter(Boolean) : []
for (const step of broken) console.error(`step failed: ${step}`)
failed += broken.length

console.log(`${passed} passed, ${failed} failed`)
process.exit(failed === 0 ? 0 : 1)
