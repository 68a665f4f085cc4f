#include "desktop/diagnostics/feedback/zip_writer.hpp"

#include <zip.h>

#include <deque>
#include <expected>
#include <utility>

namespace vokta::feedback {

namespace {

constexpr zip_uint16_t kDosDate1980 = 0x0021;  // 1980-01-01
constexpr zip_uint16_t kDosMidnight = 0;
// zlib's own default; libzip's default for deflate would be the slowest level.
constexpr zip_uint32_t kZlibDefaultLevel = 6;

std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

}  // namespace

struct ZipWriter::State {
    zip_source_t* target = nullptr;  // the archive's bytes, kept past the archive's close
    zip_t* archive = nullptr;
    // The entries' bytes, lent to libzip until the archive is written (a deque never moves them).
    std::deque<std::string> contents;

    ~State() {
        if (archive != nullptr) zip_discard(archive);
        if (target != nullptr) zip_source_free(target);
    }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, std::string> ZipWriter::create() {
    auto state = std::make_unique<State>();
    zip_error_t error;
    zip_error_init(&error);
    state->target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (state->target == nullptr) return std::unexpected(error_text(&error));
    // The archive takes one reference and drops it at close; this one keeps the bytes readable.
    zip_source_keep(state->target);
    state->archive = zip_open_from_source(state->target, ZIP_TRUNCATE, &error);
    if (state->archive == nullptr) {
        // A failed open takes no reference: drop the archive's here, the kept one with the state.
        zip_source_free(state->target);
        return std::unexpected(error_text(&error));
    }
    zip_error_fini(&error);
    return ZipWriter(std::move(state));
}

std::expected<void, std::string> ZipWriter::add(std::string_view name, std::string bytes) {
    if (!state_ || state_->archive == nullptr) return std::unexpected(std::string("archive already finished"));
    zip_t* archive = state_->archive;
    auto& kept = state_->contents.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive, kept.data(), kept.size(), 0);
    if (source == nullptr) {
        state_->contents.pop_back();
        return std::unexpected(std::string(zip_strerror(archive)));
    }
    const std::string entry_name(name);
    const zip_int64_t index = zip_file_add(archive, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        state_->contents.pop_back();
        return std::unexpected(std::string(zip_strerror(archive)));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, kZlibDefaultLevel) != 0 ||
        zip_file_set_dostime(archive, entry, kDosMidnight, kDosDate1980, 0) != 0) {
        std::string text = zip_strerror(archive);
        zip_delete(archive, entry);
        return std::unexpected(std::move(text));
    }
    return {};
}

std::expected<std::string, std::string> ZipWriter::finish() {
    if (!state_ || state_->archive == nullptr) return std::unexpected(std::string("archive already finished"));
    if (zip_close(state_->archive) != 0) {
        std::string text = zip_strerror(state_->archive);
        return std::unexpected(std::move(text));
    }
    state_->archive = nullptr;
    state_->contents.clear();  // written into the archive; only the compressed bytes stay
    zip_source_t* target = state_->target;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(target, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return std::unexpected(std::string(zip_error_strerror(zip_source_error(target))));
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    if (zip_source_open(target) != 0) return std::unexpected(std::string(zip_error_strerror(zip_source_error(target))));
    const zip_int64_t read = zip_source_read(target, bytes.data(), stat.size);
    zip_source_close(target);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        return std::unexpected(std::string("reading the archive back failed"));
    }
    return bytes;
}

}  // namespace vokta::feedback
