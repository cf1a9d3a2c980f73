// The two scripts the shell injects into the client's top document, run as
// compiled into the host (read from bridge_scripts.h) over a minimal stand-in
// of what WebKit gives them: one DOM document shared by two script worlds,
// and in the isolated world the host's message handler, whose postMessage
// gives a promise of the host's answer.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import vm from 'node:vm'

const header = readFileSync(fileURLToPath(new URL('../src/bridge_scripts.h', import.meta.url)), 'utf8')
function script(name) {
  const match = header.match(new RegExp(`${name} = R"JS\\(([\\s\\S]*?)\\)JS";`))
  assert.ok(match, `${name} not found in bridge_scripts.h`)
  return match[1]
}
const pageWorldScript = script('kPageWorldScript')
const bridgeWorldScript = script('kBridgeWorldScript')

// One page: the page world always; the bridge world when `host` is given
// (`window.webkit` absent when host is null).
function loadPage({ bridgeWorld = true, host = null } = {}) {
  const document = new EventTarget()
  const pageWindow = {}
  vm.runInNewContext(pageWorldScript, { window: pageWindow, document, CustomEvent })
  if (bridgeWorld) {
    const window = host ? { webkit: { messageHandlers: { kavioHost: host } } } : {}
    vm.runInNewContext(bridgeWorldScript, { window, document, CustomEvent })
  }
  return pageWindow
}

// The page's promise, or 'never settled' after a while.
function settle(promise) {
  return Promise.race([
    promise.then((value) => ({ value }), (error) => ({ error })),
    new Promise((resolve) => setTimeout(() => resolve('never settled'), 500)),
  ])
}

const answering = (answer) => {
  const calls = []
  return { calls, postMessage: (text) => (calls.push(JSON.parse(text)), answer(text)) }
}

test('every call settles, also when nothing on the host side can answer it', async () => {
  const cases = [
    ['no handler in the bridge world', { host: null }],
    ['no bridge world at all', { bridgeWorld: false }],
    ['an answer that is not JSON', { host: answering(() => Promise.resolve('not json')) }],
    ['a handler that throws', { host: { postMessage: () => { throw new Error('gone') } } }],
  ]
  for (const [name, setup] of cases) {
    const page = loadPage(setup)
    const outcome = await settle(page.__SHELL_INTERNALS__.invoke('get_encrypted_key'))
    assert.notEqual(outcome, 'never settled', name)
    assert.equal(typeof outcome.error, 'string', name)
    assert.ok(outcome.error.length > 0, name)
  }
  const page = loadPage({ host: null })
  assert.deepEqual(await settle(page.__SHELL_INTERNALS__.invoke('get_encrypted_key')),
    { error: 'the host bridge is not available' })
})

test('answers reach the page as its own values, errors as the host\'s texts', async () => {
  const host = answering((text) => {
    const { cmd } = JSON.parse(text)
    if (cmd === 'get_encrypted_key') return Promise.resolve('"k3y0ab9z"')
    if (cmd === 'open_external_url') return Promise.resolve('null')
    return Promise.reject(new Error(`command ${cmd} not found`))
  })
  const page = loadPage({ host })
  assert.deepEqual(await settle(page.__SHELL_INTERNALS__.invoke('get_encrypted_key')), { value: 'k3y0ab9z' })
  assert.deepEqual(await settle(page.__SHELL__.core.invoke('open_external_url', { url: 'https://a.example/?x=1&y=2' })),
    { value: null })
  assert.deepEqual(await settle(page.__SHELL_INTERNALS__.invoke('nope')), { error: 'command nope not found' })
  assert.deepEqual(host.calls, [
    { cmd: 'get_encrypted_key', args: {} },
    { cmd: 'open_external_url', args: { url: 'https://a.example/?x=1&y=2' } },
    { cmd: 'nope', args: {} },
  ])
})

test('arguments that cannot be sent are refused on the page, the host never sees them', async () => {
  const host = answering(() => Promise.resolve('null'))
  const page = loadPage({ host })
  const cyclic = {}
  cyclic.self = cyclic
  for (const args of [{ n: 1n }, cyclic]) {
    const outcome = await settle(page.__SHELL_INTERNALS__.invoke('open_external_url', args))
    assert.equal(typeof outcome.error, 'string')
  }
  assert.deepEqual(host.calls, [])
})
