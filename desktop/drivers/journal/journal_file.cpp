#include "desktop/drivers/journal/journal_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "common/utf8.hpp"

namespace vokta::journal {
namespace {

constexpr std::uint64_t kPiece = 256 * 1024;

bool read_exactly(std::ifstream& in, char* into, std::uint64_t count) {
    in.read(into, static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(in.gcount()) == count;
}

// The first `size` bytes piece by piece; a sequence cut by a piece's end is carried over.
bool is_utf8_file(std::ifstream& in, std::uint64_t size) {
    std::string buffer(kPiece + 3, '\0');
    std::size_t carried = 0;
    for (std::uint64_t left = size; left > 0;) {
        const std::uint64_t count = std::min(left, kPiece);
        if (!read_exactly(in, buffer.data() + carried, count)) return false;
        left -= count;
        const std::string_view piece(buffer.data(), carried + count);
        const std::size_t pending = left > 0 ? common::unfinished_utf8_suffix(piece) : 0;
        if (!common::is_valid_utf8(piece.substr(0, piece.size() - pending))) return false;
        std::memmove(buffer.data(), piece.data() + piece.size() - pending, pending);
        carried = pending;
    }
    return true;
}

}  // namespace

bool read_lines_backwards(const std::filesystem::path& file, const std::function<bool(std::string_view)>& take) {
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    // Appends made from here on are not part of this read.
    if (!in.is_open() || error || !is_utf8_file(in, size)) return false;

    in.clear();
    std::uint64_t start = size;  // `rest` holds the bytes from here up to the lines handed over
    std::string rest;
    bool ended_by_line_feed = false;
    for (;;) {
        const std::size_t line_feed = rest.rfind('\n');
        if (line_feed == std::string::npos && start > 0) {
            const std::uint64_t count = std::min(start, kPiece);
            start -= count;
            std::string piece(count, '\0');
            in.seekg(static_cast<std::streamoff>(start));
            if (!read_exactly(in, piece.data(), count)) return true;
            rest.insert(0, piece);
            continue;
        }
        const std::size_t line_start = line_feed == std::string::npos ? 0 : line_feed + 1;
        std::string_view line = std::string_view(rest).substr(line_start);
        if (ended_by_line_feed && line.ends_with('\r')) line.remove_suffix(1);
        if (!take(line) || line_feed == std::string::npos) return true;
        rest.resize(line_feed);
        ended_by_line_feed = true;
    }
}

}  // namespace vokta::journal
