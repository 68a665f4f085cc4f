#pragma once
// The two append-only JSON-lines diagnostic logs, "runtime-perf" and "aiming-debug". Each holds
// at most one open file per run, created at its first line in a folder of the log's kind under
// the application data folder and opened by a header line; writers hand in whole lines, which go
// in unchanged with a line end and are flushed before the append answers.
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace vokta::runtime_perf {

struct LogKind {
    std::string_view kind;  // the folder and the file name's prefix
    std::string_view note;  // the header's note
};

inline constexpr LogKind kRuntimePerfKind{"runtime-perf", "Vokta runtime perf diagnostics"};
inline constexpr LogKind kAimingDebugKind{"aiming-debug", "Vokta aiming sensitivity diagnostics"};

class PerfLog {
public:
    // Without an application data folder every append fails "app_data_dir: ...".
    PerfLog(LogKind kind, std::optional<std::filesystem::path> app_data,
            const platform::WallClock* wall = &platform::system_wall_clock());
    ~PerfLog();
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Appends `line` and a line end, opening the file first when none is open; the file's path,
    // or the failure's text. A failure before the header was written leaves no file open, so the
    // next append starts over; a failure after keeps the file.
    std::expected<std::string, std::string> append_line(std::string_view line);

    [[nodiscard]] LogKind kind() const { return kind_; }

private:
    struct Sink {
        std::filesystem::path path;
        std::FILE* file = nullptr;
    };
    std::expected<Sink, std::string> open_sink() const;

    LogKind kind_;
    std::optional<std::filesystem::path> app_data_;
    const platform::WallClock* wall_;
    std::mutex mutex_;  // held for a whole append, opening and flushing included; a leaf lock
    std::optional<Sink> sink_;
};

// The managed states of the two logs, one type each.
class RuntimePerfLog final : public PerfLog {
public:
    explicit RuntimePerfLog(std::optional<std::filesystem::path> app_data,
                            const platform::WallClock* wall = &platform::system_wall_clock())
        : PerfLog(kRuntimePerfKind, std::move(app_data), wall) {}
};

class AimingDebugLog final : public PerfLog {
public:
    explicit AimingDebugLog(std::optional<std::filesystem::path> app_data,
                            const platform::WallClock* wall = &platform::system_wall_clock())
        : PerfLog(kAimingDebugKind, std::move(app_data), wall) {}
};

// The perf lines' "ts": RFC 3339 in UTC with the second's fraction to 100 ns, its trailing zeros
// dropped and left out when zero ("2025-01-02T03:04:05.25Z"); for a year outside 0 to 9999 the
// decimal milliseconds since 1970.
std::string timestamp_ms(std::chrono::system_clock::time_point now);
std::string timestamp_ms();

}  // namespace vokta::runtime_perf
