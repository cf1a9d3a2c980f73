// Start-up benchmark: Kavio against the platform's floor (a bare WebKitGTK
// window, floor.c), in rounds of one run that take turns. A third program,
// "screen", is the floor's window showing a static copy of Kavio's first
// screen (snapshot.mjs): it tells what the screen itself costs WebKit apart
// from what Kavio's scripts, host and relay add. For each start it
// measures the time from spawn to the first request reaching the upstream
// (a small loopback HTTP server of this script, which forwards Kavio's calls
// to the stand-in service so that the client behaves as it does for a user),
// and the proportional set size (PSS) of the program's whole process tree
// (the program and its WebKit processes) 6 s after spawn.
//
//   node run.mjs <json> with {"kavio","floor","screen","service","rounds"}
// ("screen" is the folder of the static copy)
// Needs a display (run.sh runs it inside xvfb-run).
import { spawn } from 'node:child_process'
import http from 'node:http'
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { freePort, waitForFreePort } from '../../tests/e2e/lib/ports.mjs'

const cfg = JSON.parse(process.argv[2])
const RELAY_PORT = 27777
const MEMORY_AT_MS = 6000
const FIRST_CALL_TIMEOUT_MS = 60000

// ---- Upstream: notes the first request of the current start ---------------
let current = null // { t0, firstCall: null | ms, firstPath, resolve }
function noteRequest(path) {
  if (current && current.firstCall === null) {
    current.firstCall = Number(process.hrtime.bigint() - current.t0) / 1e6
    current.firstPath = path
    current.resolve()
  }
}

async function startUpstream(servicePort) {
  const server = http.createServer((req, res) => {
    noteRequest(req.url)
    if (req.url.startsWith('/floor')) {
      res.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' })
      res.end('ok')
      return
    }
    const forward = http.request(
      { host: '127.0.0.1', port: servicePort, method: req.method, path: req.url, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers)
        answer.pipe(res)
      },
    )
    forward.on('error', () => {
      res.writeHead(502)
      res.end()
    })
    req.pipe(forward)
  })
  const port = await freePort()
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve))
  return { server, port }
}

// ---- Process tree and memory ------------------------------------------------
function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    // The command name may hold spaces and parentheses; fields follow the last ')'.
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
  } catch {
    return null
  }
}

function processTree(root) {
  const children = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    const parent = parentOf(name)
    if (parent === null) continue
    if (!children.has(parent)) children.set(parent, [])
    children.get(parent).push(Number(name))
  }
  const tree = []
  const queue = [root]
  while (queue.length) {
    const pid = queue.shift()
    tree.push(pid)
    queue.push(...(children.get(pid) ?? []))
  }
  return tree
}

function pssKiB(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))
    return match ? Number(match[1]) : 0
  } catch {
    return 0 // the process ended between listing and reading
  }
}

function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
  } catch {
    return '?'
  }
}

// ---- One start of one program -------------------------------------------------
const alive = (pid) => existsSync(`/proc/${pid}`)

// Ends what is left of a process tree once its root has gone: WebKit's
// helpers notice their parent's end on their own, a moment later.
async function reapTree(pids) {
  for (let i = 0; i < 50 && pids.some(alive); i++) await sleep(100)
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL')
    } catch {
      // gone meanwhile
    }
  }
  for (let i = 0; i < 20 && pids.some(alive); i++) await sleep(100)
}

async function startOnce(program, upstreamPort) {
  if (program.name === 'kavio') await waitForFreePort(RELAY_PORT, { timeout: 60000 })
  const home = mkdtempSync(join(tmpdir(), `kavio-bench-${program.name}-`))
  // Every start finds an empty profile, so the client takes the same path
  // each time; the cache folder (Mesa's shader cache among others) is the
  // program's own for the whole run, as it is for a user.
  const env = {
    ...process.env,
    XDG_DATA_HOME: home,
    XDG_CACHE_HOME: program.cacheHome,
    KAVIO_PROXY_TARGET: `http://127.0.0.1:${upstreamPort}`,
  }
  let reached
  const firstCallSeen = new Promise((resolve) => (reached = resolve))
  current = { t0: process.hrtime.bigint(), firstCall: null, firstPath: null, resolve: reached }
  const child = spawn(program.path, program.args, { env, stdio: ['ignore', 'ignore', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const exited = new Promise((resolve) => child.once('exit', resolve))
  const run = current
  let tree = [child.pid]
  try {
    const outcome = await Promise.race([
      firstCallSeen.then(() => 'called'),
      exited.then(() => 'exited'),
      sleep(FIRST_CALL_TIMEOUT_MS).then(() => 'timeout'),
    ])
    if (outcome !== 'called') throw new Error(`${program.name}: no first call (${outcome})\n${stderr}`)
    const elapsed = Number(process.hrtime.bigint() - run.t0) / 1e6
    if (elapsed < MEMORY_AT_MS) await sleep(MEMORY_AT_MS - elapsed)
    tree = processTree(child.pid)
    const perProcess = tree.map((pid) => ({ name: processName(pid), kib: pssKiB(pid) }))
    return {
      firstCallMs: run.firstCall,
      firstPath: run.firstPath,
      pssMiB: perProcess.reduce((sum, p) => sum + p.kib, 0) / 1024,
      processes: perProcess.map((p) => `${p.name} ${(p.kib / 1024).toFixed(0)}`).join(', '),
    }
  } finally {
    current = null
    child.kill('SIGTERM')
    const late = await Promise.race([exited.then(() => false), sleep(5000).then(() => true)])
    if (late) {
      child.kill('SIGKILL')
      await exited
    }
    await reapTree(tree)
    rmSync(home, { recursive: true, force: true, maxRetries: 5 })
  }
}

// ---- The run ----------------------------------------------------------------------
const servicePort = await freePort()
const serviceData = mkdtempSync(join(tmpdir(), 'kavio-bench-service-'))
const service = spawn(cfg.service, ['--port', String(servicePort), '--data', serviceData], {
  stdio: ['ignore', 'ignore', 'inherit'],
})
const upstream = await startUpstream(servicePort)
const programs = [
  { name: 'floor', path: cfg.floor, args: [String(upstream.port)] },
  { name: 'screen', path: cfg.floor, args: [String(upstream.port), cfg.screen] },
  { name: 'kavio', path: cfg.kavio, args: [] },
].map((program) => ({ ...program, cacheHome: mkdtempSync(join(tmpdir(), `kavio-bench-${program.name}-cache-`)) }))
const results = Object.fromEntries(programs.map((p) => [p.name, []]))
try {
  for (let i = 0; i < 50; i++) {
    const up = await fetch(`http://127.0.0.1:${servicePort}/`).then(() => true, () => false)
    if (up) break
    await sleep(100)
  }
  // Warm-up, not counted: shared libraries and fonts into the page cache,
  // shaders into each program's cache.
  for (const program of programs) await startOnce(program, upstream.port)
  for (let round = 0; round < cfg.rounds; round++) {
    // Each round starts with another program, so that drift of a busy
    // machine hits them all alike.
    const shift = round % programs.length
    const order = [...programs.slice(shift), ...programs.slice(0, shift)]
    for (const program of order) {
      const r = await startOnce(program, upstream.port)
      results[program.name].push(r)
      console.log(
        `round ${round + 1} ${program.name.padEnd(6)} first call ${r.firstCallMs.toFixed(0).padStart(5)} ms ` +
          `(${r.firstPath.split('?')[0]}), PSS ${r.pssMiB.toFixed(1).padStart(6)} MiB  [${r.processes}]`,
      )
    }
  }
} finally {
  upstream.server.close()
  service.kill('SIGTERM')
  for (const folder of [serviceData, ...programs.map((p) => p.cacheHome)]) {
    rmSync(folder, { recursive: true, force: true, maxRetries: 5 })
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const mid = Math.floor(s.length / 2)
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2
}
const summary = Object.fromEntries(
  Object.entries(results).map(([name, rs]) => [
    name,
    { firstCallMs: median(rs.map((r) => r.firstCallMs)), pssMiB: median(rs.map((r) => r.pssMiB)) },
  ]),
)
console.log(`\n${cfg.rounds} rounds, medians; PSS of the whole process tree ${MEMORY_AT_MS / 1000} s after spawn`)
console.log('program   first call ms   PSS MiB')
for (const [name, s] of Object.entries(summary)) {
  console.log(`${name.padEnd(9)} ${s.firstCallMs.toFixed(0).padStart(13)}   ${s.pssMiB.toFixed(1).padStart(7)}`)
}
const timeRatio = summary.kavio.firstCallMs / summary.floor.firstCallMs
const memoryRatio = summary.kavio.pssMiB / summary.floor.pssMiB
console.log(`\ngoal: spawn to first service call <= 1.2 x floor: ${timeRatio.toFixed(2)} ${timeRatio <= 1.2 ? 'met' : 'MISSED'}`)
console.log(`goal: PSS of the process tree <= 1.2 x floor:     ${memoryRatio.toFixed(2)} ${memoryRatio <= 1.2 ? 'met' : 'MISSED'}`)
const screenMiB = summary.screen.pssMiB
console.log(
  `\nKavio's first screen as a static page in the floor's window: PSS ${(screenMiB / summary.floor.pssMiB).toFixed(2)} x floor;` +
    ` Kavio's scripts, host and relay add ${(summary.kavio.pssMiB - screenMiB).toFixed(1)} MiB to it (${(summary.kavio.pssMiB / screenMiB).toFixed(2)} x)`,
)
