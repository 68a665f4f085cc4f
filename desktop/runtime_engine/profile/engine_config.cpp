#include "desktop/runtime_engine/profile/engine_config.hpp"

#include <algorithm>

#include "common/json/decode.hpp"

namespace vokta::runtime_engine::profile {

namespace {

constexpr double kDefaultRandomOffset = 0.5;
constexpr double kMaxRandomOffset = 5.0;

}  // namespace

json::Result<EngineLoadPayload> EngineLoadPayload::from_value(const json::Value& value) {
    return json::decode<EngineLoadPayload>(value);
}

RandomOffset effective_random_offset(const Scene& scene,
                                     const std::optional<EngineGlobalSettings>& global) {
    const auto pick = [](const auto& own, const auto& global_member, auto fallback) {
        if (own) {
            return *own;
        }
        return global_member ? *global_member : fallback;
    };
    const std::optional<bool> global_enabled =
        global ? global->enable_random_offset : std::nullopt;
    const std::optional<double> global_amount = global ? global->random_offset : std::nullopt;
    return RandomOffset{
        pick(scene.enable_random_offset, global_enabled, false),
        std::clamp(pick(scene.random_offset, global_amount, kDefaultRandomOffset), 0.0,
                   kMaxRandomOffset),
    };
}

}  // namespace vokta::runtime_engine::profile
