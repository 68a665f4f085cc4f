#include "platform/window_shell/linux/webview_channel.hpp"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <utility>
#include <vector>

#include "common/log/log.hpp"
#include "platform/window_shell/access_control.hpp"
#include "platform/window_shell/bridge_script.hpp"
#include "platform/window_shell/linux/asset_scheme.hpp"
#include "platform/window_shell/log_target.hpp"
#include "platform/window_shell/page_message.hpp"

namespace vokta::platform::window_shell::gtk {
namespace {

// What the message handler of one window's content manager needs to find its window again.
struct MessageSource {
    WebViewChannel* channel;
    std::string label;
};

// The page messages' values live in WebKit's shared JavaScript context of this process, which
// WebKit drops after ten quiet seconds, ending that context's engine, and makes anew at the next
// message. In the sanitizer build that ending runs through the program's checked copy of the
// standard library, whose type check cannot read WebKit's objects and stops the program with a
// false report; there every message context is kept, so no engine ends. Other builds leave
// WebKit alone.
void keep_message_context([[maybe_unused]] JSCValue* value) {
#if defined(__SANITIZE_ADDRESS__)
    static std::vector<JSCContext*> kept;
    JSCContext* context = value != nullptr ? jsc_value_get_context(value) : nullptr;
    if (context != nullptr && (kept.empty() || kept.back() != context)) {
        kept.push_back(JSC_CONTEXT(g_object_ref(context)));
    }
#endif
}

void evaluate(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace

WebViewChannel::WebViewChannel(const ShellConfig& config, std::shared_ptr<MainThreadQueue> queue, ViewLookup views,
                               BuiltinTarget& builtins, CommandSink commands)
    : config_(config),
      queue_(std::move(queue)),
      views_(std::move(views)),
      builtins_(builtins),
      commands_(std::move(commands)) {}

WebKitUserContentManager* WebViewChannel::new_content_manager(const std::string& label) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = bridge_script(label);
    WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);

    const auto on_message = +[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* source = static_cast<MessageSource*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        keep_message_context(value);
        char* text = jsc_value_to_string(value);
        const std::string message = text != nullptr ? text : "";
        g_free(text);
        source->channel->handle_message(source->label, message);
    };
    const std::string signal = fmt::format("script-message-received::{}", kMessageChannel);
    g_signal_connect_data(
        content, signal.c_str(), G_CALLBACK(on_message), new MessageSource{this, label},
        [](gpointer data, GClosure*) { delete static_cast<MessageSource*>(data); }, G_CONNECT_DEFAULT);
    const std::string channel_name(kMessageChannel);
    webkit_user_content_manager_register_script_message_handler(content, channel_name.c_str());
    return content;
}

void WebViewChannel::deliver_event(std::string_view event, std::optional<std::string_view> to_label,
                                   std::string_view payload_json) {
    for (const auto& delivery : events_.route(event, to_label)) {
        if (WebKitWebView* view = views_(delivery.window_label)) {
            evaluate(view, event_script(event, delivery.listener_ids, payload_json));
        }
    }
}

void WebViewChannel::handle_message(const std::string& label, const std::string& text) {
    WebKitWebView* origin = views_(label);
    if (origin == nullptr) {
        return;
    }
    auto read = read_page_message(text);
    if (!read) {
        if (!read.error().too_large) {
            VOKTA_LOG_WARN(kLogTarget, "malformed page message dropped", {"label", label});
            return;
        }
        VOKTA_LOG_WARN(kLogTarget, "oversized page message refused", {"label", label}, {"bytes", text.size()});
        if (read.error().id) {
            CommandReply(make_reply_sink(label, *read.error().id)).reject_text(read.error().text);
        }
        return;
    }
    const std::uint64_t id = read->id;
    std::string name = std::move(read->name);
    Payload payload = std::move(read->payload);

    CommandReply reply(make_reply_sink(label, id));
    const char* uri = webkit_web_view_get_uri(origin);
    const bool local = uri != nullptr && is_app_page(uri);

    if (name.starts_with("plugin:")) {
        if (auto allowed = config_.access.check_operation(name, label, local); !allowed) {
            reply.reject_text(allowed.error());
            return;
        }
        const json::Value* args = payload.json();
        const json::Value none = json::Value::object();
        auto outcome = run_builtin(builtins_, name, args != nullptr ? *args : none, label);
        if (outcome) {
            reply.resolve(json::to_string(*outcome));
        } else {
            reply.reject(outcome.error());
        }
        return;
    }
    if (auto allowed = AccessControl::check_command(name, local); !allowed) {
        reply.reject_text(allowed.error());
        return;
    }
    const std::string not_found = fmt::format("Command {} not found", name);
    if (!commands_(CommandCall{std::move(name), std::move(payload), label, reply})) {
        reply.reject_text(not_found);
    }
}

CommandReply::Sink WebViewChannel::make_reply_sink(const std::string& label, std::uint64_t id) {
    auto queue = queue_;
    return [this, queue, label, id](bool success, std::string json_text) {
        auto send = [this, label, id, success, text = std::move(json_text)] {
            if (WebKitWebView* view = views_(label)) {
                evaluate(view, answer_script(id, success, text));
            }
        };
        if (queue->on_main_thread()) {
            if (queue->is_open()) {
                send();
            }
        } else {
            queue->post([send = std::move(send)](bool alive) {
                if (alive) {
                    send();
                }
            });
        }
    };
}

}  // namespace vokta::platform::window_shell::gtk
