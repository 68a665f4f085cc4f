#pragma once
// Profile pieces for engine tests: mapping entries as the web app writes them, scenes, a decoded
// load payload around them, and the contacts a test reads back from the finger table.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/fingers/release_guard.hpp"
#include "desktop/runtime_engine/profile/engine_config.hpp"

namespace vokta::runtime_engine::engine::testing {

using json::Value;

inline Value tap(const std::string& key, const std::string& mode, bool sync_release = false) {
    return Value{{"mappingType", "Tap"},
                 {"shortcuts", Value::array({Value{{"keyName", key}}})},
                 {"shortcut", Value{{"keyName", key}}},
                 {"position", Value{{"x", 50}, {"y", 50}}},
                 {"mode", mode},
                 {"interval", 100},
                 {"duration", 50},
                 {"syncReleaseWhileLongPress", sync_release}};
}

inline Value recoil(Value levels, Value frequencies, int frequency, const std::string& level_key = "KEYCODE_R") {
    return Value{{"mappingType", "Recoil"},
                 {"shortcuts", Value::array({Value{{"keyName", level_key}}, Value{{"keyName", "BUTTON_PRIMARY"}}})},
                 {"shortcut", Value{{"keyName", level_key}}},
                 {"fireShortcut", Value{{"keyName", "BUTTON_PRIMARY"}}},
                 {"levels", std::move(levels)},
                 {"frequencies", std::move(frequencies)},
                 {"frequency", frequency}};
}

inline Value free_look(bool has_boundary) {
    return Value{{"mappingType", "FreeLook"},
                 {"shortcuts", Value::array({Value{{"keyName", "BUTTON_SECONDARY"}}})},
                 {"shortcut", Value{{"keyName", "BUTTON_SECONDARY"}}},
                 {"position", Value{{"x", 25}, {"y", 50}}},
                 {"radius", 10},
                 {"hasBoundary", has_boundary}};
}

inline Value scene(const std::string& id, const std::string& name, Value mappings) {
    return Value{{"id", id}, {"name", name}, {"mappings", std::move(mappings)}};
}

// A contact that is down, in pixels of the 1080 x 1920 screen rounded to hundredths.
struct Contact {
    std::size_t slot;
    double x;
    double y;
    friend bool operator==(const Contact&, const Contact&) = default;
};

inline std::vector<Contact> contacts(fingers::FingerCell& cell) {
    std::vector<Contact> out;
    auto table = cell.try_borrow();
    for (std::size_t i = 0; i < fingers::slot_count; ++i) {
        const fingers::FingerSlot& slot = table->slot(i);
        if (slot.down && slot.position) {
            out.push_back({i, std::round(slot.position->x * 1080) / 100, std::round(slot.position->y * 1920) / 100});
        }
    }
    return out;
}

inline profile::EngineLoadPayload payload(Value scenes, Value extra = Value::object()) {
    Value raw{{"config", Value{{"scenes", std::move(scenes)}}}};
    for (auto& [key, value] : extra.items()) {
        raw[key] = value;
    }
    auto decoded = profile::EngineLoadPayload::from_value(raw);
    EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().to_string());
    return decoded ? *decoded : profile::EngineLoadPayload{};
}

}  // namespace vokta::runtime_engine::engine::testing
