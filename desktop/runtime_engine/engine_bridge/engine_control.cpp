#include "desktop/runtime_engine/engine_bridge/engine_control.hpp"

#include <algorithm>
#include <array>

namespace vokta::runtime_engine::engine_bridge {

std::string_view reason_text(ControlReason reason) {
    static constexpr std::array<std::string_view, control_reason_count> texts = {"focus_lost", "capture_off", "stop",
                                                                                 "output_disabled", "input_fault"};
    return texts.at(std::to_underlying(reason));
}

std::string_view scope_text(ControlScope scope) { return scope == ControlScope::all ? "all" : "mouse"; }

EngineControl EngineControl::merged_with(const EngineControl& later) const {
    return {
        .barrier = std::max(barrier, later.barrier),
        .reasons = static_cast<std::uint8_t>(reasons | later.reasons),
        .scope = (scope == ControlScope::all || later.scope == ControlScope::all) ? ControlScope::all
                                                                                  : ControlScope::mouse,
    };
}

}  // namespace vokta::runtime_engine::engine_bridge
