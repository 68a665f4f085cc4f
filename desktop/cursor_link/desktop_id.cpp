#include "desktop/cursor_link/desktop_id.hpp"

#include <array>
#include <mutex>
#include <system_error>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "common/uuid.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::cursor_link {
namespace {

// Two threads finding no id at once must not each write a different one.
std::mutex& id_file_lock() {
    static std::mutex lock;
    return lock;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view text) {
    for (const char c : text) {
        if (!is_hex(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_uuid_text(std::string_view text) {
    constexpr std::string_view urn = "urn:uuid:";
    if (text.size() == 32) {
        return all_hex(text);
    }
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    } else if (text.size() == 45 && text.substr(0, urn.size()) == urn) {
        text.remove_prefix(urn.size());
    }
    return common::parse_uuid(text).has_value();
}

std::expected<std::string, std::string> desktop_instance_id(const AppFiles& files) {
    if (!files.app_data_dir) {
        return std::unexpected("cursor_link_no_app_data_dir");
    }
    const auto path = *files.app_data_dir / kDesktopIdFile;
    const std::lock_guard lock(id_file_lock());
    platform::sweep_stale_temporaries(path);
    if (const auto stored = platform::read_file(path)) {
        const std::string_view id = common::trim(*stored);
        if (common::is_valid_utf8(*stored) && is_uuid_text(id)) {
            return std::string(id);
        }
    }
    std::error_code error;
    std::filesystem::create_directories(*files.app_data_dir, error);
    if (error) {
        return std::unexpected("cursor_link_id_dir: " + error.message());
    }
    common::UuidBytes random{};
    if (const auto drawn = files.random->fill(random); !drawn) {
        return std::unexpected("random_source_failed: " + drawn.error().text);
    }
    std::string id = common::format_uuid(common::as_uuid_v4(random));
    if (const auto written = platform::write_file_atomic(path, id, *files.random); !written) {
        return std::unexpected("cursor_link_id_write: " + written.error().text);
    }
    return id;
}

}  // namespace vokta::cursor_link
