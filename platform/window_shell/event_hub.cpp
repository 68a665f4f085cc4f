#include "platform/window_shell/event_hub.hpp"

#include <algorithm>
#include <iterator>

namespace vokta::platform::window_shell {

std::uint64_t EventHub::listen(std::string_view window_label, std::string_view event, std::string_view target_label) {
    const std::scoped_lock lock(mutex_);
    const auto id = next_id_++;
    listeners_.emplace(id, Listener{std::string(window_label), std::string(event), std::string(target_label)});
    return id;
}

void EventHub::unlisten(std::string_view window_label, std::uint64_t id) {
    const std::scoped_lock lock(mutex_);
    const auto found = listeners_.find(id);
    if (found != listeners_.end() && found->second.window_label == window_label) {
        listeners_.erase(found);
    }
}

void EventHub::forget_window(std::string_view window_label) {
    const std::scoped_lock lock(mutex_);
    std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window_label == window_label; });
}

std::vector<Delivery> EventHub::route(std::string_view event, std::optional<std::string_view> to_label) const {
    std::map<std::string, std::vector<std::uint64_t>> by_window;
    {
        const std::scoped_lock lock(mutex_);
        for (const auto& [id, listener] : listeners_) {
            if (listener.event != event) {
                continue;
            }
            const bool reached = !to_label || listener.window_label == *to_label || listener.target_label == *to_label;
            if (reached) {
                by_window[listener.window_label].push_back(id);
            }
        }
    }
    std::vector<Delivery> deliveries;
    deliveries.reserve(by_window.size());
    for (auto& [label, ids] : by_window) {
        deliveries.push_back(Delivery{label, std::move(ids)});
    }
    return deliveries;
}

}  // namespace vokta::platform::window_shell
