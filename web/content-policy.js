// The content security policy the client runs under: the one text the host
// sends with every file of its private origin and the browser suites send
// with every file they serve. It is made from the build's own settings at
// build time (vite.config.js writes it beside index.html), so the policy and
// the addresses the client was built to reach cannot drift apart.
//
// The page holds the host bridge (the response key, the user's browser) and
// the learner's session, so the policy is as narrow as the client allows:
// every source below is one the client itself loads from, with the reason.
import { RELAY_ORIGIN } from './src/core/config/service.js'

// The file name inside the built client's folder.
export const CONTENT_POLICY_FILE = 'content-security-policy.txt'

// The relay, and pictures the client keeps on loopback as they are (the
// image rule of core/config/images.js): the stand-in service of the default
// build and of the test suites listens on a port chosen when it starts.
const LOOPBACK_ANY_PORT = ['http://127.0.0.1:*', 'http://localhost:*']
const isLoopback = (origin) => /^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin)

const originOf = (address) => {
  try {
    const url = new URL(String(address ?? '').trim())
    return /^https?:$/.test(url.protocol) ? url.origin : ''
  } catch {
    return ''
  }
}

// [directive, sources, reason]; `serviceOrigin` is the build's service
// origin (the QR image of the sign-in page is loaded straight from it).
export function contentPolicyDirectives({ serviceOrigin = '' } = {}) {
  const service = originOf(serviceOrigin)
  if (!RELAY_ORIGIN.startsWith('http://127.0.0.1:')) throw new Error(`the relay ${RELAY_ORIGIN} is not on loopback: name it in img-src`)
  return [
    ['default-src', ["'none'"], 'anything not named below is refused'],
    // No inline script, no eval (the templates are compiled at build time;
    // Vue's runtime build, crypto-js and the rest need neither), no other host.
    ['script-src', ["'self'"], "only the client's own script files"],
    ['style-src', ["'self'"], 'for engines without the two finer directives below'],
    ['style-src-elem', ["'self'"], "style sheets only from the client's own files; no <style> from anywhere"],
    // Vue writes bound styles through the style object (not blocked), but the
    // service's rich text keeps its (cleaned) style attributes, and hoisted
    // static markup arrives as HTML with style attributes: attributes cannot
    // run anything or fetch anything that img-src/font-src would not stop.
    ['style-src-attr', ["'unsafe-inline'"], 'style attributes of rich text and static markup'],
    [
      'img-src',
      ["'self'", 'data:', 'blob:', ...LOOPBACK_ANY_PORT, ...(service && !isLoopback(service) ? [service] : [])],
      'own images; embedded pictures; picked pictures before upload; the relay and its image route; loopback pictures; the sign-in QR image from the service',
    ],
    ['font-src', ["'self'", 'data:'], 'the icon fonts of static/ and fonts embedded in style sheets'],
    // The service hands out the addresses of its question audio and video
    // (its media hosts are not known to the build); media cannot run script.
    ['media-src', ["'self'", 'blob:', 'http:', 'https:'], 'question audio and video at the addresses the service gives'],
    // The in-app web page reads the title of the page it shows by fetching
    // that address itself, and it may show any http(s) page; a narrower list
    // would close no way out that frame-src leaves open, and scripts (the
    // only thing that could misuse it) are held by script-src.
    ['connect-src', ["'self'", 'http:', 'https:'], 'the relay (API calls) and the in-app web page title read'],
    ['frame-src', ['http:', 'https:'], 'the in-app web page frames web addresses only'],
    ['worker-src', ["'none'"], 'the client starts no worker'],
    ['object-src', ["'none'"], 'no plug-in content'],
    ['base-uri', ["'none'"], 'no <base> may move where relative addresses point'],
    ['form-action', ["'none'"], 'the client posts no form; framed pages keep their own'],
    ['frame-ancestors', ["'none'"], 'no other page may frame the client'],
  ]
}

// The policy as one header value.
export function contentSecurityPolicy(options) {
  return contentPolicyDirectives(options)
    .map(([name, sources]) => `${name} ${sources.join(' ')}`)
    .join('; ')
}
