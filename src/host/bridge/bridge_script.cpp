#include "host/bridge/bridge_script.h"

#include "host/bridge/bridge_core.h"

namespace tessaro::shell {
namespace {

// The page side shared by every transport: `window.__TESSARO_HOST__` with its pending
// calls and subscriptions, fed by `answer` and `emit`, sending through `post`.
constexpr const char* kHostObject = R"JS(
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
          reject(err instanceof Error ? err.message : String(err));
        }
      });
    },
    listen(event, handler) {
      const id = nextId++;
      subscriptions.set(id, { event: String(event), handler });
      try { post({ kind: 'listen', id, event: String(event) }); } catch (err) { console.error(err); }
      return Promise.resolve(() => {
        if (!subscriptions.delete(id)) return;
        try { post({ kind: 'unlisten', id }); } catch (err) { console.error(err); }
      });
    },
  };
  const answer = (id, ok, value) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value); else call.reject(value);
  };
  const emit = (event, payload) => {
    for (const sub of Array.from(subscriptions.values())) {
      if (sub.event !== event) continue;
      try { sub.handler({ event, payload }); } catch (err) { console.error(err); }
    }
  };
  Object.defineProperty(host, '__answer', { value: answer });
  Object.defineProperty(host, '__emit', { value: emit });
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
    try { post({ kind: 'open', url: link.href }); } catch (err) { console.error(err); }
  });
)JS";

// WebKit's script message handler carries the messages; the host answers by calling
// `__answer` and `__emit` in the page.
constexpr const char* kWebKitTransport = R"JS(
  if (window.__TESSARO_HOST__ || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers.tessaro;
  const post = (message) => channel.postMessage(JSON.stringify(message));
)JS";

// A WebSocket to the host that served the page carries the messages both ways. The
// start's token arrives in the address fragment; the tab keeps it for reloads and
// takes it out of the address bar.
constexpr const char* kWebSocketTransport = R"JS(
  if (window.__TESSARO_HOST__) return;
  const tokenKey = 'tessaro-bridge-token';
  const given = /^#token=([0-9a-f]+)$/.exec(location.hash);
  if (given) {
    sessionStorage.setItem(tokenKey, given[1]);
    history.replaceState(history.state, '', location.pathname + location.search);
  }
  const token = sessionStorage.getItem(tokenKey) || '';
  const lost = 'Die Verbindung zu Tessaro ist unterbrochen. Bitte starte Tessaro neu.';
  const socket = new WebSocket(
    'ws://' + location.host + '/bridge?token=' + encodeURIComponent(token));
  const waiting = [];
  let state = 'connecting';
  const post = (message) => {
    if (state === 'closed') throw new Error(lost);
    const text = JSON.stringify(message);
    if (state === 'open') socket.send(text); else waiting.push(text);
  };
)JS";

constexpr const char* kWebSocketWiring = R"JS(
  socket.addEventListener('open', () => {
    state = 'open';
    for (const text of waiting.splice(0)) socket.send(text);
  });
  socket.addEventListener('message', (e) => {
    let message;
    try { message = JSON.parse(e.data); } catch { return; }
    if (message.kind === 'answer') answer(message.id, message.ok, message.value);
    else if (message.kind === 'event') emit(message.event, message.payload);
    else if (message.kind === 'reload') location.reload();
  });
  socket.addEventListener('close', () => {
    state = 'closed';
    waiting.length = 0;
    for (const id of Array.from(pending.keys())) answer(id, false, lost);
  });

  // Files the page hands over as downloads go to the host, which saves them under the
  // program's naming rule and reports the path as it does in every window.
  const blobs = new Map();
  const createUrl = URL.createObjectURL.bind(URL);
  const revokeUrl = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (object) => {
    const url = createUrl(object);
    if (object instanceof Blob) blobs.set(url, object);
    return url;
  };
  URL.revokeObjectURL = (url) => {
    blobs.delete(url);
    revokeUrl(url);
  };
  window.addEventListener('click', (e) => {
    const link = e.target instanceof Element ? e.target.closest('a[download]') : null;
    const blob = link ? blobs.get(link.href) : undefined;
    if (!blob) return;
    e.preventDefault();
    const fileName = link.getAttribute('download') || '';
    blob.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return host.invoke('save_download', { fileName, data: btoa(binary) });
    }).catch((err) => console.error(err));
  }, true);
)JS";

std::string wrapped(const char* transport, const char* wiring) {
    return std::string("(() => {") + transport + kHostObject + wiring + "})();";
}

}  // namespace

const std::string& bridge_script() {
    static const std::string script = wrapped(kWebKitTransport, "");
    return script;
}

const std::string& websocket_bridge_script() {
    static const std::string script = wrapped(kWebSocketTransport, kWebSocketWiring);
    return script;
}

namespace {

// JSON text that may stand inside an HTML <script> element: "<" in a JSON string is written
// as an escape, so no value can end that element.
std::string script_safe_json(const nlohmann::ordered_json& value) {
    std::string escaped;
    for (char c : host::json_text(value))
        escaped += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return escaped;
}

// While the own backend starts where the page was told, the page takes the connection once it
// answers there: the host's word of it arrives as an event, or in the answer to the page's
// own question should the backend have answered before the page could listen. Nothing the
// page's own scripts do can set the connection; the page hears of the change by an event.
constexpr const char* kTakeOver = R"JS(
  const host = window.__TESSARO_HOST__;
  if (!host) return;
  const take = (status) => {
    if (connection.url !== '' || !status || status.state !== 'ready' || status.url !== upcoming ||
        typeof status.key !== 'string' || status.key === '') return;
    connection = Object.freeze({ mode: 'local', url: status.url, key: status.key });
    window.dispatchEvent(new Event('tessaro:connection-taken'));
  };
  host.listen('local-backend', (e) => take(e && e.payload));
  host.invoke('local_backend_status').then(take, () => {});
)JS";

}  // namespace

std::string connection_script(const host::PageConnection& page, std::string_view only_on_protocol) {
    std::string guard;
    if (!only_on_protocol.empty())
        guard = " if (location.protocol !== '" + std::string(only_on_protocol) + "') return;";
    std::string script = "(() => {" + guard + " let connection = Object.freeze(" +
                         script_safe_json(host::connection_json(page.connection)) +
                         "); Object.defineProperty(window, '__TESSARO_CONNECTION__',"
                         " { get: () => connection });";
    if (!page.upcoming_url.empty())
        script += " const upcoming = " + script_safe_json(page.upcoming_url) + ";" + kTakeOver;
    return script + " })();";
}

}  // namespace tessaro::shell
