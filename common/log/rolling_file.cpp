#include "common/log/rolling_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vokta::log {
namespace {

using std::chrono::year_month_day;

std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string errno_text(int code) { return os_error_text(std::error_code(code, std::generic_category())); }

year_month_day utc_date(std::chrono::system_clock::time_point time) {
    return year_month_day{std::chrono::floor<std::chrono::days>(time)};
}

// "YYYY-MM-DD" naming a real calendar date.
std::optional<year_month_day> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
        unsigned value = 0;
        const char* first = text.data() + at;
        const char* last = first + length;
        if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::from_chars(first, last, value);
        return value;
    };
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    if (!year || !month || !day) return std::nullopt;
    const year_month_day date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                              std::chrono::day(*day)};
    if (!date.ok()) return std::nullopt;
    return date;
}

}  // namespace

std::string daily_file_name(std::string_view prefix, std::string_view suffix, year_month_day date) {
    std::string name = fmt::format("{}.{:04}-{:02}-{:02}", prefix, static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    if (!suffix.empty()) {
        name += '.';
        name += suffix;
    }
    return name;
}

std::expected<std::unique_ptr<RollingFileWriter>, std::string> RollingFileWriter::create(
    std::filesystem::path folder, std::string prefix, std::string suffix, std::size_t max_files, Clock clock) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(os_error_text(error));

    std::unique_ptr<RollingFileWriter> writer(
        new RollingFileWriter(std::move(folder), std::move(prefix), std::move(suffix), max_files, std::move(clock)));
    if (auto opened = writer->open_day(utc_date(writer->clock_())); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return writer;
}

RollingFileWriter::RollingFileWriter(std::filesystem::path folder, std::string prefix, std::string suffix,
                                     std::size_t max_files, Clock clock)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      max_files_(std::max<std::size_t>(max_files, 1)),
      clock_(std::move(clock)) {}

RollingFileWriter::~RollingFileWriter() { close(); }

void RollingFileWriter::close() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

SinkResult RollingFileWriter::open_day(year_month_day date) {
    close();
    current_path_ = folder_ / daily_file_name(prefix_, suffix_, date);
    errno = 0;
    file_ = std::fopen(current_path_.c_str(), "ab");
    if (file_ == nullptr) {
        const int code = errno;
        return std::unexpected(code != 0 ? errno_text(code) : fmt::format("cannot open {}", current_path_.string()));
    }
    date_ = date;
    prune();
    return {};
}

void RollingFileWriter::prune() const {
    struct DatedFile {
        year_month_day date;
        std::filesystem::path path;
    };
    const std::string head = prefix_ + '.';
    const std::string tail = suffix_.empty() ? std::string() : '.' + suffix_;

    std::vector<DatedFile> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(error) || name.size() != head.size() + 10 + tail.size() || !name.starts_with(head) ||
            !name.ends_with(tail)) {
            continue;
        }
        const auto date = parse_date(std::string_view(name).substr(head.size(), 10));
        if (date && it->path() != current_path_) files.push_back({*date, it->path()});
    }

    // The open file always stays and counts as one of the kept ones.
    std::ranges::sort(files, std::ranges::greater{}, &DatedFile::date);
    for (std::size_t i = max_files_ - 1; i < files.size(); ++i) {
        std::filesystem::remove(files[i].path, error);
    }
}

SinkResult RollingFileWriter::write(std::string_view bytes) {
    const year_month_day today = utc_date(clock_());
    if (file_ == nullptr || today != date_) {
        if (auto opened = open_day(today); !opened) return opened;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        return std::unexpected(errno_text(errno != 0 ? errno : EIO));
    }
    return {};
}

SinkResult RollingFileWriter::flush() {
    if (file_ == nullptr) return {};
    errno = 0;
    if (std::fflush(file_) != 0) return std::unexpected(errno_text(errno != 0 ? errno : EIO));
    return {};
}

}  // namespace vokta::log
