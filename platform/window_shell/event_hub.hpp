#pragma once
// Who listens for which event in which window. An event sent to every window reaches every
// listener of that name; one sent to a label reaches the listeners in windows of that label and
// the listeners elsewhere that asked for events of that label.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform::window_shell {

struct Delivery {
    std::string window_label;
    std::vector<std::uint64_t> listener_ids;  // ascending
};

class EventHub {
public:
    // `target_label` empty: events to every window only ("Any").
    std::uint64_t listen(std::string_view window_label, std::string_view event, std::string_view target_label);
    void unlisten(std::string_view window_label, std::uint64_t id);
    // A window that goes away (or reloads its page) drops all its listeners.
    void forget_window(std::string_view window_label);

    // One delivery per window that has a listener for it, in label order.
    std::vector<Delivery> route(std::string_view event, std::optional<std::string_view> to_label) const;

private:
    struct Listener {
        std::string window_label;
        std::string event;
        std::string target_label;
    };
    mutable std::mutex mutex_;  // a leaf lock
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace vokta::platform::window_shell
