#include "core/api/secret.hpp"

#include "common/json/decode.hpp"

namespace vokta::core::api {

std::string stored_form(const Secret& secret) { return json::encode_text(secret); }

std::optional<Secret> parse_stored_secret(std::string_view text) {
    auto decoded = json::decode_text<Secret>(text);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(*decoded);
}

}  // namespace vokta::core::api
