#pragma once
// The load payload of the runtime engine as it reads it: the profile's scenes, the scene to
// activate, the phone screen's size and the profile-wide settings. Decoded strictly at load,
// except that each scene's mapping entries stay raw JSON until the engine builds that scene.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/record.hpp"
#include "common/json/value.hpp"

namespace vokta::runtime_engine::profile {

struct EngineGlobalSettings {
    std::optional<bool> enable_random_offset;
    std::optional<double> random_offset;  // percent of the screen width (x) and height (y)
    std::optional<std::string> target_platform;  // exactly "ios" selects the iOS output mode

    friend bool operator==(const EngineGlobalSettings&, const EngineGlobalSettings&) = default;
};

struct Scene {
    std::string id;
    std::string name;  // the name a macro's scene switch refers to
    std::vector<json::Value> mappings;  // decoded by Mapping::decode_list
    std::optional<bool> enable_random_offset;  // overrides the global setting when given
    std::optional<double> random_offset;

    friend bool operator==(const Scene&, const Scene&) = default;
};

struct EngineConfig {
    std::vector<Scene> scenes;

    friend bool operator==(const EngineConfig&, const EngineConfig&) = default;
};

struct EngineLoadPayload {
    EngineConfig config;
    std::optional<std::string> active_scene_id;  // none or unknown: the first scene
    std::optional<double> device_width;          // phone screen in pixels
    std::optional<double> device_height;
    std::optional<EngineGlobalSettings> global_settings;

    // Strict: the first member of a wrong JSON type fails the whole payload, its message naming
    // the value found and what was expected (keys visited in byte order, no position).
    static json::Result<EngineLoadPayload> from_value(const json::Value& value);

    friend bool operator==(const EngineLoadPayload&, const EngineLoadPayload&) = default;
};

// The random offset in force while a scene is active.
struct RandomOffset {
    bool enabled = false;
    double amount = 0.5;  // percent, within 0 to 5

    friend bool operator==(const RandomOffset&, const RandomOffset&) = default;
};

// The scene's own settings where given, else the global ones, else off and 0.5; the amount is
// clamped to 0..5.
RandomOffset effective_random_offset(const Scene& scene, const std::optional<EngineGlobalSettings>& global);

}  // namespace vokta::runtime_engine::profile

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::EngineGlobalSettings> {
    using T = vokta::runtime_engine::profile::EngineGlobalSettings;
    static constexpr std::string_view name = "EngineGlobalSettings";
    static constexpr auto fields = std::tuple{
        field("enableRandomOffset", &T::enable_random_offset),
        field("randomOffset", &T::random_offset),
        field("targetPlatform", &T::target_platform),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::Scene> {
    using T = vokta::runtime_engine::profile::Scene;
    static constexpr std::string_view name = "Scene";
    static constexpr auto fields = std::tuple{
        field("id", &T::id).with_default(),
        field("name", &T::name).with_default(),
        field("mappings", &T::mappings).with_default(),
        field("enableRandomOffset", &T::enable_random_offset),
        field("randomOffset", &T::random_offset),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::EngineConfig> {
    using T = vokta::runtime_engine::profile::EngineConfig;
    static constexpr std::string_view name = "EngineConfig";
    static constexpr auto fields = std::tuple{
        field("scenes", &T::scenes).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::EngineLoadPayload> {
    using T = vokta::runtime_engine::profile::EngineLoadPayload;
    static constexpr std::string_view name = "EngineLoadPayload";
    static constexpr auto fields = std::tuple{
        field("config", &T::config).with_default(),   field("activeSceneId", &T::active_scene_id),
        field("deviceWidth", &T::device_width),       field("deviceHeight", &T::device_height),
        field("globalSettings", &T::global_settings),
    };
};
