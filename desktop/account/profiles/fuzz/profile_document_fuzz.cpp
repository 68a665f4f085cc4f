// The profile document under libFuzzer, on both of its roads: read straight from the service's
// answer text, and read from the JSON value the web app's arguments become. A document the text
// road reads is read the same on the value road, and what is written reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json/decode.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/profile_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vokta::core::api::ProfileConfig;
    namespace json = vokta::json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto from_text = vokta::core::api::client::decode_json<ProfileConfig>(text);
    const auto value = json::parse(text);
    const auto from_value = value ? json::decode<ProfileConfig>(*value) : json::Result<ProfileConfig>();
    if (from_text) {
        if (!value || !from_value || !(*from_value == *from_text)) {
            __builtin_trap();  // the value road reads whatever the text road reads, alike
        }
        const std::string written = json::encode_text(*from_text);
        const auto again = vokta::core::api::client::decode_json<ProfileConfig>(written);
        if (!again || !(*again == *from_text) || json::encode_text(*again) != written) {
            __builtin_trap();
        }
    }
    return 0;
}
