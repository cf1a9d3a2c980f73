// Night mode for the whole client: one attribute on the document switches
// every colour token at once (see tokens.css).
export function setNightMode(on) {
  const root = globalThis.document?.documentElement
  if (!root) return
  if (on) root.setAttribute('data-theme', 'night')
  else root.removeAttribute('data-theme')
}

export function isNightMode() {
  return globalThis.document?.documentElement?.getAttribute('data-theme') === 'night'
}
