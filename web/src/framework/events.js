// A small app-wide event channel, for pages that hand results back to the
// page below them (answer card → practice page and the like).
const listeners = new Map()

export function $on(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set())
  listeners.get(name).add(handler)
  return () => $off(name, handler)
}

export function $once(name, handler) {
  const off = $on(name, (...args) => {
    off()
    handler(...args)
  })
  return off
}

export function $off(name, handler) {
  if (!handler) listeners.delete(name)
  else listeners.get(name)?.delete(handler)
}

export function $emit(name, ...args) {
  for (const handler of [...(listeners.get(name) ?? [])]) {
    try {
      handler(...args)
    } catch (error) {
      console.warn(`[events] ${name}`, error)
    }
  }
}
