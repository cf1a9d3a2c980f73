import { describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { contentPolicyDirectives, contentSecurityPolicy } from '../../../content-policy.js'

const directives = (serviceOrigin) => Object.fromEntries(contentPolicyDirectives({ serviceOrigin }).map(([name, sources]) => [name, sources]))

describe('the content policy', () => {
  const policy = directives('http://127.0.0.1:8720/')

  it('runs only the client’s own script files: nothing inline, no eval, no other host', () => {
    expect(policy['default-src']).toEqual(["'none'"])
    expect(policy['script-src']).toEqual(["'self'"])
    expect(policy['style-src-elem']).toEqual(["'self'"])
    expect(contentSecurityPolicy({})).not.toMatch(/unsafe-eval|wasm-unsafe-eval|strict-dynamic/)
    for (const [name, sources] of Object.entries(policy)) {
      if (name !== 'style-src-attr') expect(sources, name).not.toContain("'unsafe-inline'")
      expect(sources, name).not.toContain('*')
    }
  })

  it.each([
    ['object-src', ["'none'"]],
    ['base-uri', ["'none'"]],
    ['form-action', ["'none'"]],
    ['frame-ancestors', ["'none'"]],
    ['worker-src', ["'none'"]],
    ['frame-src', ['http:', 'https:']],
  ])('%s is %j', (name, sources) => expect(policy[name]).toEqual(sources))

  it('names the service origin for pictures only when loopback does not already cover it', () => {
    expect(directives('https://tk.example.com/')['img-src']).toContain('https://tk.example.com')
    expect(policy['img-src'].some((source) => source.includes(':8720'))).toBe(false)
    expect(policy['img-src']).toEqual(expect.arrayContaining(['http://127.0.0.1:*', 'data:', 'blob:']))
  })

  it('is one header line', () => {
    expect(contentSecurityPolicy({ serviceOrigin: 'https://tk.example.com' })).toMatch(/^[\x20-\x7e]+$/)
  })

  it('leaves no inline script in the page (the night-mode switch is a file)', () => {
    const page = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../index.html'), 'utf8')
    for (const [, attributes, body] of page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
      expect(attributes).toMatch(/\bsrc=/)
      expect(body.trim()).toBe('')
    }
    expect(page).not.toMatch(/\son[a-z]+=/i)
  })
})
