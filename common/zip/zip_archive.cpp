#include "common/zip/zip_archive.hpp"

#include <zip.h>

#include <algorithm>
#include <utility>

namespace vokta::common {
namespace {

// File type bits of a Unix mode kept in the upper half of the external attributes.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kSymbolicLink = 0120000;
constexpr std::size_t kReadChunk = 64 * 1024;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using OpenFile = std::unique_ptr<zip_file_t, FileCloser>;

}  // namespace

struct ZipArchive::Handle {
    zip_t* archive = nullptr;
    ~Handle() {
        if (archive) zip_discard(archive);
    }

    std::expected<OpenFile, std::string> open_entry(std::size_t index) const {
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (!file) return std::unexpected(std::string(zip_strerror(archive)));
        return OpenFile(file);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    return ZipArchive(std::move(handle));
}

std::size_t ZipArchive::entry_count() const {
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::string ZipArchive::name(std::size_t index) const {
    const char* stored = zip_get_name(handle_->archive, index, ZIP_FL_ENC_RAW);
    return stored ? std::string(stored) : std::string();
}

bool ZipArchive::is_regular_file(std::size_t index) const {
    const std::string stored = name(index);
    if (!stored.empty() && (stored.back() == '/' || stored.back() == '\\')) return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle_->archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kSymbolicLink) {
        return false;
    }
    return true;
}

std::uint64_t ZipArchive::declared_size(std::size_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle_->archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        return 0;
    }
    return stat.size;
}

std::expected<void, std::string> ZipArchive::try_open(std::size_t index) const {
    auto file = handle_->open_entry(index);
    if (!file) return std::unexpected(std::move(file.error()));
    return {};
}

std::expected<std::string, std::string> ZipArchive::read(std::size_t index) const {
    auto file = handle_->open_entry(index);
    if (!file) return std::unexpected(std::move(file.error()));
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_stat_index(handle_->archive, index, 0, &stat);
    const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    const std::uint64_t stored = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    // Room for what the stored bytes can give at first, grown as more arrives: a member that only
    // claims to be large costs nothing, and one more byte than declared shows one that lies.
    std::string out(static_cast<std::size_t>(std::min(declared, stored) + 1), '\0');
    std::size_t filled = 0;
    while (true) {
        if (filled == out.size()) {
            out.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(declared + 1, std::max<std::uint64_t>(2 * out.size(), kReadChunk))));
        }
        const zip_int64_t got = zip_fread(file->get(), out.data() + filled, out.size() - filled);
        if (got < 0) return std::unexpected(std::string(zip_file_strerror(file->get())));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled > declared) return std::unexpected(std::string("member larger than declared"));
    }
    out.resize(filled);
    return out;
}

std::string_view last_path_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace vokta::common
