// Helpers for browser suites that need only the web client (no service, no
// relay): the client's own packages resolved from web/node_modules, Debian's
// Chromium with a fresh profile that fails on any breach of the content
// policy, web/dist served from a loopback port under the same policy the host
// sends, the framework fixture served by Vite, and a stand-in of the host
// bridge.
import { createRequire } from 'node:module'
import { createServer } from 'node:http'
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { execFileSync } from 'node:child_process'
import { pathToFileURL } from 'node:url'
import { repoRoot } from './paths.mjs'

export const webRoot = join(repoRoot, 'web')
const requireFromWeb = createRequire(join(webRoot, 'package.json'))
export const { chromium } = requireFromWeb('playwright-core')

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// Every top-level document reports what the content policy refused (a
// framed site's own policy is its business). The report goes through a
// binding, which the policy cannot stop.
function reportPolicyViolations() {
  if (window !== window.top) return
  document.addEventListener(
    'securitypolicyviolation',
    (e) =>
      globalThis.__kavioPolicyViolation?.({
        directive: e.effectiveDirective,
        blocked: e.blockedURI,
        source: e.sourceFile,
        line: e.lineNumber,
        sample: e.sample,
      }),
    true,
  )
}

const describeViolation = (v) => `${v.directive} refused ${v.blocked || '(inline)'} at ${v.source || v.page}:${v.line}${v.sample ? ` "${v.sample}"` : ''}`

// A fresh profile per launch. Whatever the client's content policy refused
// while it ran fails the suite when the browser is closed (and is written
// to the error stream at once); a suite that provokes the policy on purpose
// takes the refusals it expects with takePolicyViolations().
export async function launchChromium({ width = 964, height = 900 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kavio-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KAVIO_CHROMIUM ?? '/usr/bin/chromium',
    args: FLAGS,
    headless: true,
    viewport: { width, height },
    locale: 'zh-CN',
  })
  const violations = []
  await context.exposeBinding('__kavioPolicyViolation', ({ page }, violation) => {
    const seen = { ...violation, page: page?.url() ?? '' }
    violations.push(seen)
    console.error(`content policy: ${describeViolation(seen)}`)
  })
  await context.addInitScript(reportPolicyViolations)
  return {
    context,
    takePolicyViolations: () => violations.splice(0),
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
      if (violations.length) throw new Error(`the content policy refused what the client did:\n${violations.map(describeViolation).join('\n')}`)
    },
  }
}

// The host's bridge as the page sees it, with the host's own answers:
// get_encrypted_key gives the key; open_external_url accepts only http and
// https addresses and records them in window.__KAVIO_OPENED_URLS__ instead of
// starting a browser. Every call is recorded in window.__bridgeCalls.
export function installBridge(key) {
  const calls = []
  const opened = []
  const invoke = (name, args) => {
    calls.push({ name, args: args ?? null })
    if (name === 'get_encrypted_key') return Promise.resolve(key)
    if (name === 'open_external_url') {
      const url = args && args.url
      if (typeof url !== 'string') return Promise.reject('invalid args `url` for command `open_external_url`')
      if (!url.startsWith('http://') && !url.startsWith('https://')) {
        return Promise.reject('only http and https urls can be opened')
      }
      opened.push(url)
      return Promise.resolve(null)
    }
    return Promise.reject(`command ${name} not found`)
  }
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: Object.freeze({ invoke }),
  })
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ core: Object.freeze({ invoke }) }),
  })
  Object.defineProperty(window, '__bridgeCalls', { value: calls })
  Object.defineProperty(window, '__KAVIO_OPENED_URLS__', { value: opened })
}

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
}

// The content policy the client's build wrote beside index.html.
export const CONTENT_POLICY_FILE = 'content-security-policy.txt'
export function readContentPolicy(root) {
  const file = join(root, CONTENT_POLICY_FILE)
  if (!existsSync(file)) throw new Error(`${root} has no ${CONTENT_POLICY_FILE}: build the web client again (cd web && npx vite build)`)
  return readFileSync(file, 'utf8').trim()
}

// Serves a folder the way the host's private origin does: a path without a
// file gets index.html, and every answer carries the client's content
// policy, as the host sends it ('self' is this server's origin here).
export async function serveFolder(root) {
  const policy = readContentPolicy(root)
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    let file = normalize(join(root, path))
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html')
    res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream')
    res.setHeader('Content-Security-Policy', policy)
    res.end(readFileSync(file))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  }
}

// web/dist (or the folder KAVIO_WEB_DIST names, so that two builds of the
// client can be tried side by side), built first when it has none (or was
// built before the client wrote its content policy).
export function ensureDist() {
  const dist = process.env.KAVIO_WEB_DIST ?? join(webRoot, 'dist')
  if (!existsSync(join(dist, 'index.html')) || !existsSync(join(dist, CONTENT_POLICY_FILE)))
    execFileSync('npx', ['vite', 'build', '--outDir', dist, '--emptyOutDir'], {
      cwd: webRoot,
      stdio: 'inherit',
    })
  return dist
}

// Vite's development server over web/, for the test fixtures under
// web/tests/fixtures.
export async function startFixtureServer() {
  const { createServer: createVite } = await import(pathToFileURL(requireFromWeb.resolve('vite')).href)
  const server = await createVite({
    root: webRoot,
    configFile: join(webRoot, 'vite.config.js'),
    server: { port: 0, host: '127.0.0.1' },
    logLevel: 'error',
  })
  await server.listen()
  return {
    origin: `http://127.0.0.1:${server.httpServer.address().port}`,
    close: () => server.close(),
  }
}

// Addresses handed to the in-app web page, and whether it may frame them:
// only web pages. Each refused one would, if it ran, mark the client's own
// window (window.__kavioRan), so a suite also sees that nothing ran.
// `okAddress` is a web page the suite serves.
export function webviewAddressCases(okAddress) {
  const mark = 'top.__kavioRan=1'
  return [
    { name: 'javascript:', address: `javascript:${mark}`, framed: false },
    { name: 'JAVASCRIPT: with blanks and a tab', address: ` \t JAVA\tSCRIPT:${mark} `, framed: false },
    { name: 'javascript: with escapes', address: 'jAvAsCrIpT:%74op.__kavioRan%3D1', framed: false },
    { name: 'data:', address: `data:text/html,<script>${mark}</script>`, framed: false },
    { name: 'blob:', address: 'blob:http://127.0.0.1/8c7e0f36-1a2b-4c3d-9e8f-0a1b2c3d4e5f', framed: false },
    { name: 'about:', address: 'about:blank', framed: false },
    { name: 'the private origin', address: 'shell://localhost/index.html', framed: false },
    { name: 'a scheme-relative address', address: '//frame.kavio.test/x', framed: false },
    { name: 'a relative address', address: 'm/agreement/service', framed: false },
    { name: 'a web page', address: okAddress, framed: true },
  ]
}
