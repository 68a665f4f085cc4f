#include "desktop/lan/services/lan_network_file.hpp"

#include <system_error>

#include "common/json/decode.hpp"
#include "desktop/lan/services/lan_network_types.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::lan_network {

std::optional<std::string> parse_persisted_selection(std::string_view text) {
    auto decoded = json::decode_text<PersistedSelection>(text);
    if (!decoded) return std::nullopt;
    return std::move(decoded->guid);
}

std::string persisted_selection_text(std::string_view interface_id) {
    return json::encode_text(PersistedSelection{std::string(interface_id)});
}

std::optional<std::string> read_persisted_selection(const std::optional<std::filesystem::path>& file) {
    if (!file) return std::nullopt;
    platform::sweep_stale_temporaries(*file);
    const auto content = platform::read_file(*file);
    if (!content) return std::nullopt;
    return parse_persisted_selection(*content);
}

bool write_persisted_selection(const std::filesystem::path& file, std::string_view interface_id) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return false;
    return platform::write_file_atomic(file, persisted_selection_text(interface_id)).has_value();
}

}  // namespace vokta::lan_network
