// Feeds arbitrary bytes to the load-payload decoder and the mapping decoders, and checks what
// must hold whatever the input: nothing crashes, the text road and the value road agree, and
// what decodes encodes back to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/json/decode.hpp"
#include "desktop/runtime_engine/profile/engine_config.hpp"
#include "desktop/runtime_engine/profile/enum_codec.hpp"
#include "desktop/runtime_engine/profile/keycodes.hpp"
#include "desktop/runtime_engine/profile/mapping.hpp"

namespace {

using namespace vokta;
using namespace vokta::runtime_engine::profile;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "payload fuzz: %s\n", what);
        std::abort();
    }
}

// A non-macro mapping written back as an entry decodes to itself.
void check_mapping_round_trip(const Mapping& mapping) {
    std::visit(
        [&]<class Record>(const Record& record) {
            if constexpr (!std::is_same_v<Record, MacroMapping>) {
                json::Value entry = json::encode(record);
                entry["mappingType"] = std::string(spelling(mapping.kind()));
                const auto again = Mapping::from_value(entry);
                require(again && *again == mapping, "a mapping re-encoded decodes differently");
            }
        },
        mapping.record);
}

void check_entries(const std::vector<json::Value>& entries) {
    for (const Mapping& mapping : Mapping::decode_list(entries)) {
        check_mapping_round_trip(mapping);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto by_text = json::decode_text<EngineLoadPayload>(text);
    (void)keycodes::parse_table(text);
    const auto value = json::parse(text);
    if (!value) {
        require(!by_text, "text decoded although it does not parse");
        return 0;
    }

    // The input as a single mapping entry, a macro command and a list of entries.
    if (const auto mapping = Mapping::from_value(*value)) {
        check_mapping_round_trip(*mapping);
        if (mapping->kind() != MapperKind::Macro) {
            // A macro reads repeated keys leniently on the text road; the other kinds agree.
            const auto mapping_by_text = json::decode_text<Mapping>(text);
            require(!mapping_by_text || *mapping_by_text == *mapping, "a mapping decodes differently from text");
        }
    }
    (void)MacroCommand::from_value(*value);
    if (value->is_array()) {
        check_entries(value->get<std::vector<json::Value>>());
    }

    const auto payload = EngineLoadPayload::from_value(*value);
    // From text a repeated member is refused, so text that decodes decodes the same as a value.
    require(!by_text || (payload && *payload == *by_text), "the text road and the value road disagree");
    if (!payload) {
        return 0;
    }
    const auto again = EngineLoadPayload::from_value(json::encode(*payload));
    require(again && *again == *payload, "a payload re-encoded decodes differently");
    for (const Scene& scene : payload->config.scenes) {
        check_entries(scene.mappings);
        (void)effective_random_offset(scene, payload->global_settings);
    }
    return 0;
}
