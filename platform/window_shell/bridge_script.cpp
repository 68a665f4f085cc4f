#include "platform/window_shell/bridge_script.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::platform::window_shell {
namespace {

// Runs once per page. Answers and events come back through __answer and __event.
constexpr std::string_view kBridge = R"JS(
(function () {
  if (window.__VOKTA_IPC__) return;
  var label = __LABEL__;
  var channel = window.webkit.messageHandlers.__CHANNEL__;
  var nextCall = 1;
  var pending = new Map();
  var handlers = new Map();
  function toBase64(view) {
    var bytes = view instanceof ArrayBuffer ? new Uint8Array(view)
      : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var message = { id: id, cmd: String(cmd) };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        message.bytes = toBase64(args);
      } else {
        message.payload = args === undefined ? {} : args;
      }
      try {
        channel.postMessage(JSON.stringify(message));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }
  function listen(event, handler, target) {
    var where = target === undefined ? { kind: "Any" }
      : (typeof target === "string" ? { kind: "AnyLabel", label: target } : target);
    return invoke("plugin:event|listen", { event: event, target: where, handler: 0 })
      .then(function (eventId) {
        handlers.set(eventId, { event: event, handler: handler });
        return function () {
          handlers.delete(eventId);
          return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
        };
      });
  }
  function once(event, handler, target) {
    var stop = null;
    return listen(event, function (e) { if (stop) stop(); handler(e); }, target)
      .then(function (unlisten) { stop = unlisten; return unlisten; });
  }
  var bridge = {
    metadata: { windowLabel: label, webviewLabel: label },
    invoke: invoke,
    listen: listen,
    once: once,
    emit: function (event, payload) {
      return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
    },
    emitTo: function (to, event, payload) {
      return invoke("plugin:event|emit_to", { target: { kind: "AnyLabel", label: to }, event: event,
        payload: payload === undefined ? null : payload });
    },
    __answer: function (id, ok, value) {
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value); else call.reject(value);
    },
    __event: function (event, ids, payload) {
      ids.forEach(function (id) {
        var entry = handlers.get(id);
        if (entry && entry.event === event) {
          try { entry.handler({ event: event, id: id, payload: payload }); }
          catch (error) { console.error(error); }
        }
      });
    }
  };
  Object.freeze(bridge);
  Object.defineProperty(window, "__VOKTA_IPC__", { value: bridge, writable: false, configurable: false });

  // Links that ask for a new window go to the system's default handler instead.
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = e.composedPath ? e.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) { anchor = path[i]; break; }
    }
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    var scheme = "";
    try { scheme = new URL(anchor.href).protocol; } catch (error) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(scheme) < 0) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: anchor.href }).catch(function () {});
  });

  // Undecorated windows move by their marked drag regions.
  var dragAttribute = "data-vokta-drag-region";
  document.addEventListener("mousedown", function (e) {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.hasAttribute(dragAttribute)) return;
    if (e.detail === 2) {
      invoke("plugin:window|internal_toggle_maximize", { label: label }).catch(function () {});
    } else {
      invoke("plugin:window|start_dragging", { label: label }).catch(function () {});
    }
  });
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string bridge_script(std::string_view window_label) {
    std::string script(kBridge);
    replace_all(script, "__LABEL__", json::to_string(json::Value(std::string(window_label))));
    replace_all(script, "__CHANNEL__", kMessageChannel);
    return script;
}

// JSON text is a valid script expression, so answers and payloads go in as they are.
std::string answer_script(std::uint64_t id, bool success, std::string_view json_text) {
    return fmt::format("window.__VOKTA_IPC__&&window.__VOKTA_IPC__.__answer({},{},{});", id, success ? "true" : "false",
                       json_text);
}

std::string event_script(std::string_view event, const std::vector<std::uint64_t>& listener_ids,
                         std::string_view payload_json) {
    return fmt::format("window.__VOKTA_IPC__&&window.__VOKTA_IPC__.__event({},[{}],{});",
                       json::to_string(json::Value(std::string(event))), fmt::join(listener_ids, ","), payload_json);
}

}  // namespace vokta::platform::window_shell
