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

RandomOffset effective_random_offset(const Scene& scene, const std::optional<EngineGlobalSettings>& global) {
    // The scene's own value first, then the global one, then the built-in default. Written with
    // value_or chains: GCC 12 misreads optional copies here as maybe-uninitialized at -O2.
    const bool enabled = scene.enable_random_offset.value_or(global ? global->enable_random_offset.value_or(false)
                                                                    : false);
    const double amount = scene.random_offset.value_or(global ? global->random_offset.value_or(kDefaultRandomOffset)
                                                              : kDefaultRandomOffset);
    return RandomOffset{enabled, std::clamp(amount, 0.0, kMaxRandomOffset)};
}

}  // namespace vokta::runtime_engine::profile
