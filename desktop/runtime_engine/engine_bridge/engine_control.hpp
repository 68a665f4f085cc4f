#pragma once
// The barrier the engine applies before any queued input: records queued before it (sequence
// number below the barrier) are cancelled, all of them or only the mouse's. Several controls
// posted before the engine takes one merge into one.
#include <cstdint>
#include <string_view>
#include <utility>

namespace vokta::runtime_engine::engine_bridge {

enum class ControlReason : std::uint8_t {
    focus_lost = 0,
    capture_off = 1,
    stop = 2,
    output_disabled = 3,  // named for the engine's reports; nothing posts it through the queue
    input_fault = 4,
};
inline constexpr std::uint8_t control_reason_count = 5;

enum class ControlScope : std::uint8_t { mouse = 0, all = 1 };

// "focus_lost", "capture_off", "stop", "output_disabled", "input_fault".
std::string_view reason_text(ControlReason reason);
// "all" or "mouse".
std::string_view scope_text(ControlScope scope);

constexpr std::uint8_t reason_bit(ControlReason reason) {
    return static_cast<std::uint8_t>(1U << std::to_underlying(reason));
}

struct EngineControl {
    std::uint64_t barrier = 0;  // records with a smaller sequence number came before it
    std::uint8_t reasons = 0;   // bit n for reason n
    ControlScope scope = ControlScope::mouse;

    [[nodiscard]] bool has(ControlReason reason) const { return (reasons & reason_bit(reason)) != 0; }

    // The union with a later control: all wins, reasons join, the later barrier.
    [[nodiscard]] EngineControl merged_with(const EngineControl& later) const;

    friend bool operator==(const EngineControl&, const EngineControl&) = default;
};

}  // namespace vokta::runtime_engine::engine_bridge
