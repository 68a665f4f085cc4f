#pragma once
// The desktop program's log file: one file per UTC day, "<prefix>.<YYYY-MM-DD>.<suffix>", with
// only the newest few days kept.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/log/clock.hpp"
#include "common/log/sink.hpp"

namespace vokta::log {

inline constexpr std::size_t kRetainedLogFiles = 7;

// "vokta.2026-12-15.log" for prefix "vokta" and suffix "log"; no trailing dot without a suffix.
std::string daily_file_name(std::string_view prefix, std::string_view suffix, std::chrono::year_month_day date);

// Not thread-safe: it expects one writer at a time (the background thread, or the logger's lock).
class RollingFileWriter final : public ByteSink {
public:
    // Creates `folder` if needed and opens today's file for appending. On failure, the system's
    // text: "<system message> (os error <n>)".
    static std::expected<std::unique_ptr<RollingFileWriter>, std::string> create(std::filesystem::path folder,
                                                                                 std::string prefix, std::string suffix,
                                                                                 std::size_t max_files, Clock clock);

    ~RollingFileWriter() override;
    RollingFileWriter(const RollingFileWriter&) = delete;
    RollingFileWriter& operator=(const RollingFileWriter&) = delete;

    // Appends to the file of the clock's current UTC date, switching files when the day changed.
    SinkResult write(std::string_view bytes) override;
    SinkResult flush() override;

    // The file written to now.
    const std::filesystem::path& current_path() const noexcept { return current_path_; }

private:
    RollingFileWriter(std::filesystem::path folder, std::string prefix, std::string suffix, std::size_t max_files,
                      Clock clock);

    // Opens the day's file, then deletes the oldest files of the naming pattern beyond max_files.
    SinkResult open_day(std::chrono::year_month_day date);
    void prune() const;
    void close() noexcept;

    std::filesystem::path folder_;
    std::string prefix_;
    std::string suffix_;
    std::size_t max_files_;
    Clock clock_;
    std::chrono::year_month_day date_{};
    std::filesystem::path current_path_;
    std::FILE* file_ = nullptr;
};

}  // namespace vokta::log
