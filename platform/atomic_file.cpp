#include "platform/atomic_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "common/hex.hpp"
#include "platform/file_sync.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

Error error_from(const std::error_code& code) { return os_error(code.value()); }

// File streams report no error code of their own; the failed system call leaves it in errno.
// Callers clear errno first, so a stale value is never reported; EIO stands in if none was set.
Error stream_error() {
    const int code = errno != 0 ? errno : EIO;
    return error_from(std::error_code(code, std::generic_category()));
}

// Removes the temporary file unless the rename has claimed it.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (armed_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const fs::path& path() const { return path_; }
    void release() { armed_ = false; }

private:
    fs::path path_;
    bool armed_ = true;
};

// ".<name>.<16 hex digits>.tmp" beside the target: hidden, and unique without asking the OS.
constexpr std::size_t kSaltBytes = 8;
constexpr std::string_view kTemporarySuffix = ".tmp";

Result<fs::path> temporary_path_for(const fs::path& target, RandomSource& random) {
    auto name = temporary_name_for(target.filename().string(), random);
    if (!name) return std::unexpected(std::move(name.error()));
    return target.parent_path() / *name;
}

// Whether `entry` is named as a temporary file of `name` is: the dot, the name, a dot, the salt
// in lower-case hex as hex_encode writes it, the suffix.
bool is_temporary_name_of(std::string_view entry, std::string_view name) {
    if (entry.size() != 1 + name.size() + 1 + 2 * kSaltBytes + kTemporarySuffix.size()) return false;
    if (entry.front() != '.' || entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.') return false;
    if (!entry.ends_with(kTemporarySuffix)) return false;
    const std::string_view salt = entry.substr(2 + name.size(), 2 * kSaltBytes);
    return std::ranges::all_of(salt, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Writes the bytes to the freshly created file and closes it, reporting the first failure.
Result<void> write_and_close(std::ofstream& out, std::string_view bytes) {
    errno = 0;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.fail()) out.flush();
    Result<void> outcome;
    if (out.fail()) outcome = std::unexpected(stream_error());
    errno = 0;
    out.close();
    if (out.fail() && outcome) outcome = std::unexpected(stream_error());
    return outcome;
}

}  // namespace

Result<std::string> temporary_name_for(std::string_view name, RandomSource& random) {
    std::array<std::uint8_t, kSaltBytes> salt{};
    if (auto filled = random.fill(salt); !filled) return std::unexpected(std::move(filled.error()));
    return "." + std::string(name) + "." + common::hex_encode(salt) + std::string(kTemporarySuffix);
}

Result<void> write_file_atomic(const fs::path& target, std::string_view bytes, RandomSource& random) {
    auto temporary_path = temporary_path_for(target, random);
    if (!temporary_path) return std::unexpected(std::move(temporary_path.error()));

    // noreplace: an existing file of that name is someone else's and must be neither overwritten
    // nor removed, so the guard exists only once this call has created the file. The stream
    // lives in the inner scope so that it is closed before the guard removes the file.
    std::optional<TemporaryFile> guard;
    {
        errno = 0;
        std::ofstream out(*temporary_path, std::ios::out | std::ios::binary | std::ios::noreplace);
        if (!out.is_open()) return std::unexpected(stream_error());
        guard.emplace(std::move(*temporary_path));
        if (auto written = write_and_close(out, bytes); !written) return written;
    }
    TemporaryFile& temporary = *guard;

    if (auto synced = sync_file(temporary.path()); !synced) return synced;

    std::error_code renamed;
    fs::rename(temporary.path(), target, renamed);
    if (renamed) return std::unexpected(error_from(renamed));
    temporary.release();

    const fs::path folder = target.parent_path();
    return sync_folder(folder.empty() ? fs::path(".") : folder);
}

Result<void> write_file_atomic(const fs::path& target, std::string_view bytes) {
    return write_file_atomic(target, bytes, system_random());
}

void sweep_stale_temporaries(const fs::path& folder, std::span<const std::string> names) {
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error) return;
    const auto now = fs::file_time_type::clock::now();
    // Stepped with an error code, as a folder read that fails part-way must not throw.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return;
        const fs::directory_entry& entry = *entries;
        const std::string entry_name = entry.path().filename().string();
        if (std::ranges::none_of(names,
                                 [&](const std::string& name) { return is_temporary_name_of(entry_name, name); })) {
            continue;
        }
        // Checked on the entry itself, not on what a link names; a changed time ahead of now
        // (the clock went back) counts as fresh.
        std::error_code status_error;
        if (!fs::is_regular_file(fs::symlink_status(entry.path(), status_error)) || status_error) continue;
        const auto changed = fs::last_write_time(entry.path(), status_error);
        if (status_error || now - changed < kStaleTemporaryAge) continue;
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
    }
}

void sweep_stale_temporaries(const fs::path& target) {
    const std::string name = target.filename().string();
    if (name.empty()) return;
    sweep_stale_temporaries(target.parent_path(), std::span(&name, 1));
}

Result<std::string> read_file(const fs::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return std::unexpected(stream_error());
    std::string content;
    // Sized once for the file as it stands, so a large file is not copied as the text grows;
    // a file that grows meanwhile is still read to its end.
    std::error_code size_error;
    if (const auto size = fs::file_size(path, size_error); !size_error) content.reserve(size);
    std::array<char, 64 * 1024> chunk{};
    while (in) {
        errno = 0;
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        content.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return std::unexpected(stream_error());
    return content;
}

}  // namespace vokta::platform
