// What every screenshot script shares: the Vite development server over the
// web folder, Debian's Chromium with a throw-away profile, and the output
// folder (the first argument, else one under the system's temporary folder).
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'
import { chromium } from 'playwright-core'

export const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

export async function startShots(defaultFolder) {
  const outDir = resolve(process.argv[2] ?? join(tmpdir(), defaultFolder))
  mkdirSync(outDir, { recursive: true })
  const server = await createServer({ root: webRoot, configFile: join(webRoot, 'vite.config.js'), server: { port: 0, host: '127.0.0.1' }, logLevel: 'error' })
  await server.listen()
  const { port } = server.httpServer.address()
  const profile = mkdtempSync(join(tmpdir(), 'kavio-chromium-'))
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  })
  async function close() {
    await browser.close()
    await server.close()
    rmSync(profile, { recursive: true, force: true })
  }
  return { outDir, port, browser, close }
}
