#pragma once
// The message channel between the pages and the native side: the bridge script and message
// handler every page's content manager carries, the command calls that arrive through it with
// their answers, and the events evaluated into the pages that listen for them. Main thread only;
// answers given on other threads are carried over to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_shell/builtin_operations.hpp"
#include "platform/window_shell/command.hpp"
#include "platform/window_shell/event_hub.hpp"
#include "platform/window_shell/linux/main_thread_queue.hpp"
#include "platform/window_shell/shell_config.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace vokta::platform::window_shell::gtk {

class WebViewChannel {
public:
    // The web view of the window with this label; null once the window is gone.
    using ViewLookup = std::function<WebKitWebView*(std::string_view label)>;
    // Hands a command call to the program; false when no command takes it.
    using CommandSink = std::function<bool(CommandCall)>;

    // `config` and `builtins` must outlive the channel.
    WebViewChannel(const ShellConfig& config, std::shared_ptr<MainThreadQueue> queue, ViewLookup views,
                   BuiltinTarget& builtins, CommandSink commands);

    // A content manager for the window `label`'s web view (the caller owns the reference): the
    // bridge script goes in before the page's own, and the page's messages come here.
    WebKitUserContentManager* new_content_manager(const std::string& label);

    // The pages' listeners; a window that goes away or loads a new page is to drop its own.
    EventHub& events() { return events_; }

    // Runs the event's listeners in every window that has one (only `to_label`'s when given).
    void deliver_event(std::string_view event, std::optional<std::string_view> to_label, std::string_view payload_json);

private:
    void handle_message(const std::string& label, const std::string& text);
    CommandReply::Sink make_reply_sink(const std::string& label, std::uint64_t id);

    const ShellConfig& config_;
    std::shared_ptr<MainThreadQueue> queue_;
    ViewLookup views_;
    BuiltinTarget& builtins_;
    CommandSink commands_;
    EventHub events_;
};

}  // namespace vokta::platform::window_shell::gtk
