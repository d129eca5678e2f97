/*
 * Supplies the script that links a page to a WebKit host. `invoke` files a promise's callbacks
 * under a fresh id and posts the call; `__answer` removes that entry before settling it, so a
 * second answer to the same id does nothing. `__emit` passes an event to the handlers listening
 * for its name, and one that throws does not keep the others from running.
 */
#include "shell/bridge_script.h"

namespace tessaro::shell {

// The script spells out the handler name `tessaro` itself, so it must change together with
// `kMessageHandler`.
const std::string& bridge_script() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Running it twice in a page is harmless to open calls, as it leaves an existing host
    // object alone.
    static const std::string script = R"JS((() => {
  if (window.__TESSARO_HOST__ || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers.tessaro;
  const post = (message) => channel.postMessage(JSON.stringify(message));
  const pending = new Map();
  const subscriptions = new Map();
  let nextId = 1;

  const host = {
    invoke(name, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          post({ kind: 'invoke', id, name: String(name), args: args === undefined ? {} : args });
        } catch (err) {
          pending.delete(id);
          reject(String(err));
        }
      });
    },
    listen(event, handler) {
      const id = nextId++;
      subscriptions.set(id, { event: String(event), handler });
      post({ kind: 'listen', id, event: String(event) });
      return Promise.resolve(() => {
        if (subscriptions.delete(id)) post({ kind: 'unlisten', id });
      });
    },
  };
  Object.defineProperty(host, '__answer', {
    value(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value); else call.reject(value);
    },
  });
  Object.defineProperty(host, '__emit', {
    value(event, payload) {
      for (const sub of Array.from(subscriptions.values())) {
        if (sub.event !== event) continue;
        try { sub.handler({ event, payload }); } catch (err) { console.error(err); }
      }
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, '__TESSARO_HOST__', { value: host, enumerable: false });

  const external = /^(https?:\/\/|mailto:|tel:)/i;
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!link) return;
    const wantsNewWindow = link.target === '_blank' || e.ctrlKey || e.shiftKey;
    if (!wantsNewWindow || !external.test(link.href)) return;
    e.preventDefault();
    post({ kind: 'open', url: link.href });
  });
})();)JS";
    return script;
}

}  // namespace tessaro::shell
