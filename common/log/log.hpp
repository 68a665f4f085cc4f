#pragma once
// The logging front end every module uses: structured events with a level, a target (the
// module path, e.g. "vokta_lib::runtime_engine"), a message and key=value fields.
//
//   VOKTA_LOG_INFO("vokta_lib", "boot: api client ready", {"elapsed_ms", 12});
//
// The macros check enabled() first, so the fields of a filtered-out event are never built.
#include <initializer_list>
#include <string_view>

#include "common/log/field.hpp"
#include "common/log/level.hpp"

namespace vokta::log {

// Whether an event would reach an output: the installed filter lets it through, or a test
// capture listens. False while nothing is installed and nothing captures.
bool enabled(Level level, std::string_view target) noexcept;

// Emits one event to the test captures and, when its filter allows, to the installed outputs.
void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

// Pushes out whatever the installed outputs hold buffered.
void flush();

}  // namespace vokta::log

// The target is bound by reference so that a temporary string lives through the whole call.
#define VOKTA_LOG_EVENT(level, target, message, ...)                                            \
    do {                                                                                        \
        const ::vokta::log::Level vokta_log_level_ = (level);                                   \
        auto&& vokta_log_target_ = (target);                                                    \
        if (::vokta::log::enabled(vokta_log_level_, vokta_log_target_)) {                       \
            ::vokta::log::write(vokta_log_level_, vokta_log_target_, (message), {__VA_ARGS__}); \
        }                                                                                       \
    } while (false)

#define VOKTA_LOG_TRACE(target, message, ...) \
    VOKTA_LOG_EVENT(::vokta::log::Level::Trace, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VOKTA_LOG_DEBUG(target, message, ...) \
    VOKTA_LOG_EVENT(::vokta::log::Level::Debug, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VOKTA_LOG_INFO(target, message, ...) \
    VOKTA_LOG_EVENT(::vokta::log::Level::Info, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VOKTA_LOG_WARN(target, message, ...) \
    VOKTA_LOG_EVENT(::vokta::log::Level::Warn, target, message __VA_OPT__(, ) __VA_ARGS__)
#define VOKTA_LOG_ERROR(target, message, ...) \
    VOKTA_LOG_EVENT(::vokta::log::Level::Error, target, message __VA_OPT__(, ) __VA_ARGS__)
