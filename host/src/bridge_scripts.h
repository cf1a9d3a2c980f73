// Scripts injected into the client's top document before any page script.
//
// The page sees __SHELL_INTERNALS__.invoke / __SHELL__.core.invoke. Those
// functions cannot reach the host themselves: the host's message handler is
// registered in an isolated script world that only kBridgeWorldScript runs in,
// and both scripts are injected into the top frame of shell://localhost/ only.
// A framed site, or a top document that navigated elsewhere, therefore sees
// neither the objects nor the handler. The two worlds share only the DOM, so
// calls and replies cross as JSON text in DOM events on the document. The
// bridge world takes a call by cancelling its event; a call nobody took is
// rejected at once, and every taken call gets exactly one reply, so the
// page's promise always settles.
#pragma once

namespace kavio::bridge {

inline constexpr const char* kWorldName = "kavio-bridge";
inline constexpr const char* kHandlerName = "kavioHost";
inline constexpr const char* kOriginPattern = "shell://localhost/*";

inline constexpr const char* kPageWorldScript = R"JS((() => {
  'use strict';
  if (window.__SHELL_INTERNALS__) return;
  const pending = new Map();
  let nextId = 1;
  document.addEventListener('kavio-bridge:reply', (event) => {
    let message;
    try { message = JSON.parse(event.detail); } catch { return; }
    const entry = message && pending.get(message.id);
    if (!entry) return;
    pending.delete(message.id);
    if (message.ok) entry.resolve(message.value); else entry.reject(message.error);
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    let detail;
    const id = nextId++;
    try {
      detail = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      reject(String(error && error.message ? error.message : error));
      return;
    }
    pending.set(id, { resolve, reject });
    const taken = !document.dispatchEvent(new CustomEvent('kavio-bridge:call', { detail, cancelable: true }));
    if (!taken) {
      pending.delete(id);
      reject('the host bridge is not available');
    }
  });
  const internals = Object.freeze({ invoke });
  const api = Object.freeze({ core: Object.freeze({ invoke }) });
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: internals, enumerable: false });
  Object.defineProperty(window, '__SHELL__', { value: api, enumerable: false });
})();)JS";

inline constexpr const char* kBridgeWorldScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const host = handlers && handlers.kavioHost;
  if (!host) return;
  document.addEventListener('kavio-bridge:call', (event) => {
    let message;
    try { message = JSON.parse(event.detail); } catch { return; }
    if (!message || typeof message.id !== 'number') return;
    event.preventDefault();
    const reply = (body) => document.dispatchEvent(new CustomEvent('kavio-bridge:reply', {
      detail: JSON.stringify(Object.assign({ id: message.id }, body)),
    }));
    const failed = (error) => reply({ ok: false, error: error && error.message !== undefined ? String(error.message) : String(error) });
    let answer;
    try {
      answer = host.postMessage(JSON.stringify({ cmd: message.cmd, args: message.args }));
    } catch (error) {
      failed(error);
      return;
    }
    Promise.resolve(answer).then((result) => {
      let value;
      try { value = JSON.parse(result); } catch { failed('malformed answer from the host'); return; }
      reply({ ok: true, value });
    }, failed);
  });
})();)JS";

}  // namespace kavio::bridge
