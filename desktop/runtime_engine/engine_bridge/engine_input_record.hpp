#pragma once
// One slot of the engine input queue: a native motion record, a native key/button/wheel record,
// or an engine event, with its sequence number and its cost against the queue's byte cap.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "desktop/runtime_engine/engine_bridge/engine_input_event.hpp"

namespace vokta::runtime_engine::engine_bridge {

using Instant = std::chrono::steady_clock::time_point;

// Where the PC pointer was, in percent of the capture rectangle (0..100), under a capture revision.
struct PointerSample {
    double x = 0.0;
    double y = 0.0;
    std::uint64_t revision = 0;
    friend bool operator==(const PointerSample&, const PointerSample&) = default;
};

// Relative motion summed from one or more raw mouse packets of one capture revision.
struct NativeMotionRecord {
    std::optional<PointerSample> sample;
    Instant first;
    Instant last;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint64_t revision = 0;
    std::uint32_t samples = 1;
    friend bool operator==(const NativeMotionRecord&, const NativeMotionRecord&) = default;
};

// Scan code plus 0xE000 for extended (E0) keys.
struct KeyInput {
    bool down = false;
    std::uint16_t code = 0;
    friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// 0 left, 1 middle, 2 right, 3 first extra, 4 second extra.
struct ButtonInput {
    std::uint8_t button = 0;
    bool down = false;
    friend bool operator==(const ButtonInput&, const ButtonInput&) = default;
};

// As the mouse reports it.
struct WheelInput {
    std::int16_t delta = 0;
    friend bool operator==(const WheelInput&, const WheelInput&) = default;
};

// Input kind 0 key, 1 mouse button, 2 wheel: the alternative's index.
using NativeInput = std::variant<KeyInput, ButtonInput, WheelInput>;

struct NativeInputRecord {
    std::optional<PointerSample> sample;
    Instant at;
    NativeInput input;
    friend bool operator==(const NativeInputRecord&, const NativeInputRecord&) = default;
};

// What the native input worker hands over, one raw-input message's worth per batch.
using NativeRecord = std::variant<NativeMotionRecord, NativeInputRecord>;

// Tags of a slot: motion without (0) or with (1) a pointer sample, native input (2), event (3).
enum class RecordTag : std::uint8_t { motion = 0, motion_with_sample = 1, native_input = 2, event = 3 };

struct EngineInputRecord {
    std::variant<NativeMotionRecord, NativeInputRecord, EngineInputEvent> item;
    std::uint64_t seq = 0;
    std::uint64_t cost = 0;  // bytes; 0 for native records

    [[nodiscard]] RecordTag tag() const {
        if (const auto* motion = std::get_if<NativeMotionRecord>(&item)) {
            return motion->sample ? RecordTag::motion_with_sample : RecordTag::motion;
        }
        return item.index() == 1 ? RecordTag::native_input : RecordTag::event;
    }
    [[nodiscard]] bool is_motion() const { return item.index() == 0; }
    [[nodiscard]] bool is_event() const { return item.index() == 2; }
};

// Slots are moved whole into the ring; keep them small.
static_assert(sizeof(EngineInputRecord) <= 112);

}  // namespace vokta::runtime_engine::engine_bridge
