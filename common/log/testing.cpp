#include "common/log/testing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "common/log/capture_hub.hpp"

namespace vokta::log::testing {

std::optional<std::string> CapturedEvent::field(std::string_view key) const {
    const auto it = std::ranges::find(fields, key, &std::pair<std::string, std::string>::first);
    if (it == fields.end()) return std::nullopt;
    return it->second;
}

std::string describe(const std::vector<CapturedEvent>& events) {
    std::string out;
    for (const CapturedEvent& event : events) {
        fmt::format_to(std::back_inserter(out), "{} {}: {}", level_label(event.level), event.target, event.message);
        for (const auto& [key, value] : event.fields) {
            fmt::format_to(std::back_inserter(out), " {}={}", key, value);
        }
        out += '\n';
    }
    return out;
}

CapturedLog::CapturedLog() { detail::add_capture(*this); }

CapturedLog::~CapturedLog() { detail::remove_capture(*this); }

void CapturedLog::record(Level level, std::string_view target, std::string_view message,
                         std::span<const Field> fields) {
    CapturedEvent event{level, std::string(target), std::string(message), {}};
    event.fields.reserve(fields.size());
    for (const Field& field : fields) event.fields.emplace_back(field.key(), field.value());
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_all();
}

std::vector<CapturedEvent> CapturedLog::events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

std::optional<CapturedEvent> CapturedLog::find(std::string_view message) const {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(events_, message, &CapturedEvent::message);
    if (it == events_.end()) return std::nullopt;
    return *it;
}

std::vector<CapturedEvent> CapturedLog::find_all(std::string_view message) const {
    const std::lock_guard lock(mutex_);
    std::vector<CapturedEvent> found;
    std::ranges::copy_if(events_, std::back_inserter(found),
                         [&](const CapturedEvent& event) { return event.message == message; });
    return found;
}

std::optional<CapturedEvent> CapturedLog::find_containing(std::string_view fragment) const {
    const std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(events_, [&](const CapturedEvent& event) {
        return event.message.find(fragment) != std::string::npos;
    });
    if (it == events_.end()) return std::nullopt;
    return *it;
}

std::optional<CapturedEvent> CapturedLog::wait_for(std::string_view message, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    std::optional<CapturedEvent> found;
    arrived_.wait_for(lock, timeout, [&] {
        const auto it = std::ranges::find(events_, message, &CapturedEvent::message);
        if (it != events_.end()) found = *it;
        return found.has_value();
    });
    return found;
}

std::vector<CapturedEvent> CapturedLog::wait_for_all(std::string_view message, std::size_t count,
                                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::ranges::count(events_, message, &CapturedEvent::message)) >= count;
    });
    std::vector<CapturedEvent> found;
    std::ranges::copy_if(events_, std::back_inserter(found),
                         [&](const CapturedEvent& event) { return event.message == message; });
    return found;
}

void CapturedLog::clear() {
    const std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace vokta::log::testing
