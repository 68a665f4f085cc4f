#pragma once
// The diagnostics snapshot of native input.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::native_input {

struct NativeInputStatus {
    bool running = false;
    std::uint64_t worker_gen = 0;
    std::uint64_t keyboard_owner_gen = 0;
    std::uint64_t mouse_owner_gen = 0;
    std::optional<std::uint64_t> session;
    bool foreground = false;
    bool wanted = false;
    bool captured = false;
    std::optional<std::string> mode;
    std::uint64_t applied_revision = 0;
    std::uint64_t requested_revision = 0;
    bool foreground_hook = false;
    std::uint64_t detached_workers = 0;
    bool accept_coalesced = false;
    bool input_attached = false;
    bool capture_overlay = true;
    bool overlay_shown = false;
    std::string last_error;
};

}  // namespace vokta::native_input

template <>
struct vokta::json::Record<vokta::native_input::NativeInputStatus> {
    using T = vokta::native_input::NativeInputStatus;
    static constexpr std::string_view name = "NativeInputStatus";
    static constexpr auto fields = std::tuple{
        field("running", &T::running),
        field("workerGen", &T::worker_gen),
        field("keyboardOwnerGen", &T::keyboard_owner_gen),
        field("mouseOwnerGen", &T::mouse_owner_gen),
        field("session", &T::session),
        field("foreground", &T::foreground),
        field("wanted", &T::wanted),
        field("captured", &T::captured),
        field("mode", &T::mode),
        field("appliedRevision", &T::applied_revision),
        field("requestedRevision", &T::requested_revision),
        field("foregroundHook", &T::foreground_hook),
        field("detachedWorkers", &T::detached_workers),
        field("acceptCoalesced", &T::accept_coalesced),
        field("inputAttached", &T::input_attached),
        field("captureOverlay", &T::capture_overlay),
        field("overlayShown", &T::overlay_shown),
        field("lastError", &T::last_error),
    };
};
