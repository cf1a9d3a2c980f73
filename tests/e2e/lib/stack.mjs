// The offline system the browser suites run against: the stand-in service
// (fresh data folder, request log on), the real relay on the client's fixed
// base 127.0.0.1:27777, and web/dist served to Chromium with a stand-in of the
// host bridge.
import { execFileSync, spawn } from 'node:child_process'
import { connect } from 'node:net'
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { before, after } from 'node:test'
import { START_BOUND_MS, freePort, waitForFreePort } from './ports.mjs'
import { buildDir } from './paths.mjs'
import { ensureDist, serveFolder } from './web-client.mjs'

export const RELAY_PORT = 27777
// One statement against the stand-in's database, for tests that check what
// the service stored; columns come back separated by tabs.
export function serviceSql(serviceDataDir, statement) {
  return execFileSync('sqlite3', ['-separator', '\t', join(serviceDataDir, 'kavio-service.db'), statement], { encoding: 'utf8' }).trim()
}

export const responseKey = () => readFileSync(join(buildDir, 'response_key'), 'utf8').trim()

// Waits until the program listens on `port`, it exits, or the bound passes.
export async function waitForPort(port, child, name, output) {
  const deadline = Date.now() + START_BOUND_MS
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${name} exited early:\n${output()}`)
    const open = await new Promise((resolve) => {
      const socket = connect(port, '127.0.0.1')
      socket.once('connect', () => socket.end(() => resolve(true)))
      socket.once('error', () => resolve(false))
    })
    if (open) return
    await sleep(100)
  }
  throw new Error(`${name} did not listen on ${port} within ${START_BOUND_MS / 1000} s:\n${output()}`)
}

export function startProcess(name, command, args, env = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] })
  let output = ''
  child.stdout.on('data', (d) => (output += d))
  child.stderr.on('data', (d) => (output += d))
  return {
    child,
    output: () => output,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return
      child.kill('SIGTERM')
      await new Promise((resolve) => child.once('exit', resolve))
    },
  }
}

// Starts service, relay and web server. `service` options: { autoConfirm, plain }.
// `chaos: SEED` has the service spoil about half of its answers (see
// kavio-service --chaos). `relay: false` leaves port 27777 to a desktop
// window, which runs its own.
export async function startStack({ autoConfirm = false, plain = false, chaos = null, relay: withRelay = true } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'kavio-e2e-'))
  const logFile = join(dataDir, 'requests.jsonl')
  const servicePort = await freePort()
  const serviceArgs = ['--port', String(servicePort), '--data', join(dataDir, 'service'), '--log-requests', logFile]
  if (autoConfirm) serviceArgs.push('--auto-confirm')
  if (plain) serviceArgs.push('--plain')
  const chaosArgs = (seed) => (seed === null ? [] : ['--chaos', String(seed)])
  let service = startProcess('kavio-service', join(buildDir, 'service', 'kavio-service'), [...serviceArgs, ...chaosArgs(chaos)])
  await waitForPort(servicePort, service.child, 'kavio-service', service.output)
  const serviceOrigin = `http://127.0.0.1:${servicePort}`

  // The client is served from its own origin here, not the window's: the
  // relay answers pages of that origin only when told so at its start.
  const web = await serveFolder(ensureDist())
  const webOrigin = web.origin

  if (withRelay) await waitForFreePort(RELAY_PORT)
  const relay = withRelay
    ? startProcess('kavio-relay', join(buildDir, 'relay', 'kavio-relay'), [], {
        KAVIO_PROXY_TARGET: serviceOrigin,
        KAVIO_RELAY_ALLOWED_ORIGINS: webOrigin,
      })
    : { child: null, output: () => '', stop: async () => {} }
  if (withRelay) await waitForPort(RELAY_PORT, relay.child, 'kavio-relay', relay.output)

  return {
    serviceOrigin,
    webOrigin,
    service,
    relay,
    // The service's own folder (its SQLite database is kavio-service.db).
    serviceDataDir: join(dataDir, 'service'),
    // Every request the service received, oldest first.
    requests() {
      if (!existsSync(logFile)) return []
      return readFileSync(logFile, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => JSON.parse(line))
    },
    async stopService() {
      await service.stop()
    },
    // The same service again (same port, data folder and request log), as
    // after a restart of the machine it runs on; `chaos` as for startStack.
    async restartService({ chaos: seed = chaos } = {}) {
      await service.stop()
      service = startProcess('kavio-service', join(buildDir, 'service', 'kavio-service'), [...serviceArgs, ...chaosArgs(seed)])
      await waitForPort(servicePort, service.child, 'kavio-service', service.output)
    },
    async stopRelay() {
      await relay.stop()
    },
    async stop() {
      await relay.stop()
      await service.stop()
      await web.close()
      rmSync(dataDir, { recursive: true, force: true })
    },
  }
}

// A suite's stack, registered with the test runner: started before the
// suite's first test, once the suite that ran before has let go of the
// relay's fixed port, and stopped after its last. The returned record is
// empty until then and takes the started stack's fields and methods.
// `prepare(stack)` runs once it has started, before any test: the runner
// does not wait for one top-level hook before starting the next, so a
// suite's own set-up that needs the stack goes here.
export function useStack(options = {}, prepare = async () => {}) {
  const stack = {}
  before(async () => {
    if (options.relay !== false) await waitForFreePort(RELAY_PORT, { timeout: 300000 })
    Object.assign(stack, await startStack(options))
    await prepare(stack)
  })
  after(async () => {
    await stack.stop?.()
  })
  return stack
}
