// Helpers for browser suites that need only the web client (no service, no
// relay): the client's own packages resolved from web/node_modules, Debian's
// Chromium with a fresh profile, web/dist served from a loopback port, the
// framework fixture served by Vite, and a stand-in of the host bridge.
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

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync']

export async function launchChromium({ width = 964, height = 900 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kavio-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KAVIO_CHROMIUM ?? '/usr/bin/chromium',
    args: FLAGS,
    headless: true,
    viewport: { width, height },
    locale: 'zh-CN',
  })
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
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
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: Object.freeze({ invoke }) })
  Object.defineProperty(window, '__SHELL__', { value: Object.freeze({ core: Object.freeze({ invoke }) }) })
  Object.defineProperty(window, '__bridgeCalls', { value: calls })
  Object.defineProperty(window, '__KAVIO_OPENED_URLS__', { value: opened })
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml', '.json': 'application/json' }

// Serves a folder the way the host's private origin does: a path without a
// file gets index.html.
export async function serveFolder(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    let file = normalize(join(root, path))
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html')
    res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream')
    res.end(readFileSync(file))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) }
}

// web/dist (or the folder KAVIO_WEB_DIST names, so that two builds of the
// client can be tried side by side), built first when it has none.
export function ensureDist() {
  const dist = process.env.KAVIO_WEB_DIST ?? join(webRoot, 'dist')
  if (!existsSync(join(dist, 'index.html'))) execFileSync('npx', ['vite', 'build', '--outDir', dist, '--emptyOutDir'], { cwd: webRoot, stdio: 'inherit' })
  return dist
}

// Vite's development server over web/, for the test fixtures under
// web/tests/fixtures.
export async function startFixtureServer() {
  const { createServer: createVite } = await import(pathToFileURL(requireFromWeb.resolve('vite')).href)
  const server = await createVite({ root: webRoot, configFile: join(webRoot, 'vite.config.js'), server: { port: 0, host: '127.0.0.1' }, logLevel: 'error' })
  await server.listen()
  return { origin: `http://127.0.0.1:${server.httpServer.address().port}`, close: () => server.close() }
}
