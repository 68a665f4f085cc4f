#pragma once
// The update download: the installer streamed into a fresh folder of the user's own (never the
// shared temporary folder) with its MD5 computed on the way, checked against the offer's size and digest, then handed to the installer launcher;
// after a launch the HID session stops and the application exits with code 0. Every failure is
// one "error" event on "vokta://app-update" and leaves the application running.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/app_update.hpp"
#include "core/api/client.hpp"
#include "platform/installer_launch.hpp"

namespace vokta::app_update {

inline constexpr std::string_view kUpdateEvent = "vokta://app-update";

struct AppUpdateProgress {
    std::string kind{};  // "progress", "done" or "error"
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::string code{};  // the error's code; empty for the other kinds
};

// "Vokta-" + the version with every character other than ASCII letters, digits, "-" and "."
// as one "_" + "-setup.exe": always one plain path component.
std::string installer_file_name(std::string_view version_name);

// The progress total: a Content-Length of decimal digits (one leading "+" allowed) that fits in
// 64 bits, else the expected size.
std::uint64_t progress_total(const std::optional<std::string>& content_length, std::uint64_t expected_size);

// Whether an offer can be verified once downloaded: 32 hexadecimal digits and a size.
bool is_verifiable(const core::api::AppUpdateInfo& offer);

using InstallerLauncher = std::function<std::expected<void, platform::LaunchFailure>(const std::filesystem::path&)>;

// What the worker reaches of the rest of the application.
struct DownloadPorts {
    std::function<void(const AppUpdateProgress&)> emit;
    InstallerLauncher launch;
    std::function<void()> stop_hid_session;
    std::function<void(int exit_code)> exit_application;
    std::chrono::milliseconds pause_before_launch{600};
    // Set at shut-down: the transfer ends at its next piece and nothing is launched.
    const std::atomic<bool>* cancel = nullptr;
};

// Runs one download to its end on the calling thread. The installer goes into a folder made new
// inside `work_folder` (made private when missing, refused when others may change it); a
// download that fails or is cut short leaves nothing there, a verified one stays for its
// installer.
void download_worker(core::api::ApiClient& client, const core::api::AppUpdateInfo& offer,
                     const std::filesystem::path& work_folder, const DownloadPorts& ports);

}  // namespace vokta::app_update

template <>
struct vokta::json::Record<vokta::app_update::AppUpdateProgress> {
    using T = vokta::app_update::AppUpdateProgress;
    static constexpr std::string_view name = "AppUpdateProgress";
    static constexpr auto fields = std::tuple{
        vokta::json::field("kind", &T::kind),
        vokta::json::field("received", &T::received),
        vokta::json::field("total", &T::total),
        vokta::json::field("code", &T::code),
    };
};
