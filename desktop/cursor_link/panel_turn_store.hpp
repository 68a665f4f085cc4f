#pragma once
// The remembered panel quarter-turns: "panel-turns.json" in the application data folder, one
// measured turn per device model and panel size, so that the next self-test sweep starts from it
// and the web app can apply it. Every operation reads the file afresh; writes replace it whole.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "desktop/cursor_link/app_files.hpp"

namespace vokta::cursor_link::panel_turn {

inline constexpr const char* kPanelTurnFile = "panel-turns.json";

struct PanelTurnRecord {
    std::uint16_t turn = 0;
    std::string session_id;
    std::string measured_at;
    friend bool operator==(const PanelTurnRecord&, const PanelTurnRecord&) = default;
};

struct PanelTurnStore {
    std::uint32_t version = 0;
    std::map<std::string, PanelTurnRecord> entries;
    friend bool operator==(const PanelTurnStore&, const PanelTurnStore&) = default;
};

// "model|smaller x larger" from the arguments as given, the model trimmed.
std::string key_for(std::string_view device_model, std::int64_t native_width, std::int64_t native_height);

// The key of a display-state document: its trimmed non-empty `deviceModel` with integer native
// sizes above 0; none otherwise.
std::optional<std::string> store_key(const json::Value& document);

// The store in the folder; a missing, unreadable or damaged file is the empty store (version 0).
PanelTurnStore load(const std::filesystem::path& folder);
// "panel_turn_dir: ", "panel_turn_encode: " or "panel_turn_write: " and the cause.
std::optional<std::string> save(const std::filesystem::path& folder, const PanelTurnStore& store,
                                platform::RandomSource& random);

struct Lookup {
    bool found = false;
    std::uint16_t turn = 0;
};

Lookup lookup(const AppFiles& files, const json::Value& document);
// Stores a turn of 0, 90, 180 or 270 under the document's key; anything else, or a document
// without a key, changes nothing. Logs the outcome.
void record(const AppFiles& files, const json::Value& document, std::uint16_t turn, std::string_view session_id);
std::optional<PanelTurnRecord> get(const AppFiles& files, std::string_view device_model, std::int64_t native_width,
                                   std::int64_t native_height);
// Writes the store without the key (also when it was not there); "panel_turn_no_app_data_dir"
// or the save's error.
std::optional<std::string> forget(const AppFiles& files, std::string_view device_model, std::int64_t native_width,
                                  std::int64_t native_height);

}  // namespace vokta::cursor_link::panel_turn

template <>
struct vokta::json::Record<vokta::cursor_link::panel_turn::PanelTurnRecord> {
    using T = vokta::cursor_link::panel_turn::PanelTurnRecord;
    static constexpr std::string_view name = "PanelTurnRecord";
    static constexpr auto fields = std::tuple{
        field("turn", &T::turn),
        field("sessionId", &T::session_id).with_default(),
        field("measuredAt", &T::measured_at).with_default(),
    };
};
