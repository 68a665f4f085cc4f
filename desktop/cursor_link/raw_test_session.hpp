#pragma once
// The running raw-coordinate test: its session id, the orientation the phone's test surface was
// last turned to, its merged log file, the display it targets and the phone's last readiness
// report. Held under the `raw_test` lock of the shared state.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vokta::cursor_link {

struct RawTestSession {
    std::string session_id;
    std::string orientation = "portrait";
    std::optional<std::filesystem::path> log_path;
    std::chrono::steady_clock::time_point started{};
    std::int32_t display_id = 0;
    std::uint32_t ready_seq = 0;
    std::int32_t ready_display_id = 0;
    bool self_test = false;
};

}  // namespace vokta::cursor_link
