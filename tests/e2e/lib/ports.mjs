import { createServer } from 'node:net'

// An ephemeral loopback port that was free a moment ago.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.unref()
    server.on('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

// How long a program may take to start (or to end) before a suite gives up.
// Readiness is always waited for as a condition, never as a time: this is
// only the bound, generous because the stand-in's first start seeds its
// database, which on a loaded CI machine has taken well over ten seconds.
export const START_BOUND_MS = 180000

// Waits until nothing listens on `port` any more. Browser suites share the
// relay's fixed port; one that still holds it (or is shutting down) must not
// answer the next suite's requests.
export async function waitForFreePort(port, { timeout = 30000 } = {}) {
  const deadline = Date.now() + timeout
  for (;;) {
    const free = await new Promise((resolve) => {
      const server = createServer()
      server.once('error', () => resolve(false))
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)))
    })
    if (free) return
    if (Date.now() > deadline) throw new Error(`port ${port} stays taken by another program`)
    await new Promise((resolve) => setTimeout(resolve, 200))
  }
}
