#pragma once
// What the driver helper runs share in the application state: where to search for the helper,
// the path once found (kept for the life of the process), and the random source of the
// elevated runs' response names.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "platform/random.hpp"

namespace vokta::helper {

// The runs log where the rest of the application library logs.
inline constexpr std::string_view kLogTarget = "vokta_lib";

// The file name of the helper program on this system.
std::string_view helper_file_name();

struct HelperSearch {
    std::function<platform::Result<std::filesystem::path>()> current_exe;
    // nullopt when the working folder cannot be read.
    std::function<std::optional<std::filesystem::path>()> current_dir;
    // The working folder and the ancestors' build folders are searched only in development builds.
    bool development = false;
};

// The process's own executable and working folder; development search as the build chose.
HelperSearch process_helper_search();

// How long each of the web app's helper commands lets its run last.
struct HelperTimeouts {
    std::chrono::nanoseconds inspect = std::chrono::seconds(10);
    std::chrono::nanoseconds lists = std::chrono::seconds(20);
    std::chrono::nanoseconds restore = std::chrono::seconds(120);
    std::chrono::nanoseconds cleanup = std::chrono::seconds(120);
    std::chrono::nanoseconds bind = std::chrono::seconds(300);
};

struct DriverHelperState {
    explicit DriverHelperState(HelperSearch where, platform::RandomSource& source = platform::system_random())
        : search(std::move(where)), random(&source) {}

    const HelperSearch search;
    platform::RandomSource* const random;
    HelperTimeouts timeouts{};  // set before the state is shared

    std::mutex path_mutex;
    std::optional<std::filesystem::path> resolved_path;  // under path_mutex
};

}  // namespace vokta::helper
