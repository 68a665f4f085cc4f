#include "platform/environment.hpp"

#include <atomic>

namespace vokta::platform {
namespace {

std::atomic<std::shared_ptr<const Environment>>& current_environment() {
    static std::atomic<std::shared_ptr<const Environment>> current{process_environment()};
    return current;
}

}  // namespace

std::shared_ptr<const Environment> env() { return current_environment().load(std::memory_order_acquire); }

ScopedEnvironment::ScopedEnvironment(std::shared_ptr<const Environment> replacement)
    : previous_(current_environment().exchange(std::move(replacement), std::memory_order_acq_rel)) {}

ScopedEnvironment::~ScopedEnvironment() {
    current_environment().store(std::move(previous_), std::memory_order_release);
}

void MapEnvironment::unset(std::string_view name) {
    if (const auto found = variables_.find(name); found != variables_.end()) {
        variables_.erase(found);
    }
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
    if (const auto found = variables_.find(name); found != variables_.end()) {
        return found->second;
    }
    return std::nullopt;
}

}  // namespace vokta::platform
