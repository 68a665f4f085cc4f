#pragma once
// The shell's managed states: one shared value per type, registered at start-up and looked up by
// type by the commands that need it. Registration and lookup are safe from any thread.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vokta::platform::window_shell {

class StateRegistry {
public:
    // False when a value of that type is registered already; the first one stays.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        const std::scoped_lock lock(mutex_);
        return states_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // Null when no value of that type is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        const std::scoped_lock lock(mutex_);
        const auto found = states_.find(std::type_index(typeid(T)));
        if (found == states_.end()) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex mutex_;  // a leaf lock: held only for the map access
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace vokta::platform::window_shell
