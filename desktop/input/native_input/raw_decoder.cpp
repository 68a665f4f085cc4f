// Raw keyboard and mouse packets to engine records, one batch per packet.
#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "common/road_stamps.hpp"
#include "desktop/input/native_input/log_target.hpp"
#include "desktop/input/native_input/worker_state.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"
#include "desktop/runtime_engine/profile/keycodes.hpp"

namespace vokta::native_input {

namespace engine_bridge = runtime_engine::engine_bridge;
using platform::RawKeyPacket;
using platform::RawMousePacket;

namespace {

// Button transition bits of a mouse packet in the order they are handled.
struct ButtonBit {
    std::uint16_t bit;
    std::uint8_t index;
    bool down;
};
constexpr ButtonBit button_bits[] = {{0x1, 0, true},   {0x2, 0, false},  {0x4, 2, true},  {0x8, 2, false},
                                     {0x10, 1, true},  {0x20, 1, false}, {0x40, 3, true}, {0x80, 3, false},
                                     {0x100, 4, true}, {0x200, 4, false}};

}  // namespace

bool in_key_table(std::uint16_t code) {
    return runtime_engine::profile::keycodes::shared_table().find_by_scan_key(code) != nullptr;
}

std::optional<std::uint16_t> key_code_of(const RawKeyPacket& packet) {
    const std::uint16_t s = packet.make_code;
    if (s == 0 || s == 0xFF || (packet.flags & RawKeyPacket::key_e1) != 0) {
        return std::nullopt;
    }
    const bool extended = (packet.flags & RawKeyPacket::key_e0) != 0;
    if ((s & 0x7F) == 0) {
        return std::nullopt;
    }
    const auto low = static_cast<std::uint8_t>(s & 0xFF);
    if (extended && (low == 0x2A || low == 0x36 || low == 0xAA || low == 0xB6)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>((s & 0x7F) | (extended ? 0xE000 : 0));
}

void WorkerState::on_raw_input(const platform::RawInputMessage& message, Instant arrival) {
    road_stamps::stamp(road_stamps::Hop::worker_took);
    if (!current()) {
        return;
    }
    if (std::holds_alternative<platform::InputDeviceRemoved>(message.body)) {
        on_device_removed(std::get<platform::InputDeviceRemoved>(message.body).device, arrival);
        return;
    }
    if (std::holds_alternative<platform::ForegroundChanged>(message.body)) {
        check_foreground();
        apply_capture();
        return;
    }
    check_foreground();
    if (!foreground_) {
        ++shared_.counters.foreground_drops;
        return;
    }
    ++(message.sink ? shared_.counters.rim_sink : shared_.counters.rim_foreground);
    if (const auto* key = std::get_if<RawKeyPacket>(&message.body)) {
        on_key(*key, arrival);
    } else if (const auto* mouse = std::get_if<RawMousePacket>(&message.body)) {
        if (!message.sink) {
            ++shared_.counters.mouse_rim_foreground;
        }
        on_mouse(*mouse, message.sink, arrival);
    }
}

void WorkerState::on_key(const RawKeyPacket& packet, Instant arrival) {
    const auto code = key_code_of(packet);
    if (!code) {
        return;
    }
    const bool down = (packet.flags & RawKeyPacket::key_break) == 0;
    const Transition t = keys_.transition(packet.device, *code, down);
    if (*code == right_alt_code) {
        if (down) {
            if (t == Transition::press) {
                right_alt_held_ = true;
                right_alt_alone_ = true;
            }
            return;
        }
        if (t == Transition::repeat) {
            return;
        }
        const bool toggle = t == Transition::release && right_alt_alone_;
        right_alt_held_ = false;
        right_alt_alone_ = false;
        if (toggle) {
            ++shared_.counters.right_alt_toggles;
            {
                const std::scoped_lock lock(shared_.spec_mutex);
                shared_.spec.wanted = !shared_.spec.wanted;
            }
            apply_capture();
        }
        return;
    }
    if (down && right_alt_held_) {
        right_alt_alone_ = false;
    }
    if (t == Transition::repeat) {
        ++shared_.counters.repeats_dropped;
        return;
    }
    if (t == Transition::suppressed || t == Transition::unmatched) {
        ++shared_.counters.suppressed_drops;
        return;
    }
    if (!in_key_table(*code)) {
        return;
    }
    std::optional<engine_bridge::PointerSample> cursor;
    if (captured_ && applied_mode_ == engine_bridge::CaptureMode::state1) {
        clip_ = clip_rect();
        cursor = cursor_percent();
    }
    const engine_bridge::NativeRecord record = engine_bridge::NativeInputRecord{cursor, arrival,
                                                                                engine_bridge::KeyInput{down, *code}};
    deliver_batch(std::span(&record, 1));
}

void WorkerState::on_mouse(const RawMousePacket& packet, bool /*sink*/, Instant arrival) {
    ++shared_.counters.mouse_packets;
    if (!captured_) {
        return;
    }
    const bool absolute = (packet.flags & RawMousePacket::move_absolute) != 0;
    const bool moved = !absolute && (packet.dx != 0 || packet.dy != 0);
    const bool state1 = applied_mode_ == engine_bridge::CaptureMode::state1;
    const bool state2 = applied_mode_ == engine_bridge::CaptureMode::state2;

    std::vector<engine_bridge::NativeRecord> batch;
    batch.reserve(3);
    if (moved || (state1 && absolute)) {
        const auto cursor = state1 ? cursor_percent() : std::nullopt;
        batch.emplace_back(engine_bridge::NativeMotionRecord{cursor, arrival, arrival, moved ? packet.dx : 0,
                                                             moved ? packet.dy : 0, applied_revision_, 1});
    }
    const bool wheel = (packet.button_flags & RawMousePacket::wheel) != 0 && packet.button_data != 0;
    bool any_button = false;
    for (const auto& b : button_bits) {
        any_button = any_button || (packet.button_flags & b.bit) != 0;
    }
    std::optional<engine_bridge::PointerSample> cursor;
    if ((any_button || wheel) && state1) {
        clip_ = clip_rect();
        cursor = cursor_percent();
    }
    for (const auto& b : button_bits) {
        if ((packet.button_flags & b.bit) == 0) {
            continue;
        }
        const Transition c = buttons_.transition(packet.device, b.index, b.down);
        if (c == Transition::press || c == Transition::release) {
            batch.emplace_back(
                engine_bridge::NativeInputRecord{cursor, arrival, engine_bridge::ButtonInput{b.index, b.down}});
        } else {
            ++shared_.counters.suppressed_drops;
        }
    }
    if (wheel) {
        batch.emplace_back(
            engine_bridge::NativeInputRecord{cursor, arrival, engine_bridge::WheelInput{packet.button_data}});
    }
    if (!batch.empty()) {
        deliver_batch(batch);
    }
    if (state2 && (!last_recentre_ || arrival - *last_recentre_ >= recentre_throttle)) {
        last_recentre_ = arrival;
        recentre_cursor();
    }
}

void WorkerState::on_device_removed(platform::InputDevice device, Instant now) {
    if (!current()) {
        return;
    }
    std::vector<engine_bridge::NativeRecord> batch;
    for (const auto code : keys_.held_by(device)) {
        const Transition t = keys_.transition(device, code, false);
        if (code == right_alt_code) {
            // Its press never reached the engine, and an unplug is no toggle.
            if (t == Transition::release) {
                right_alt_held_ = false;
                right_alt_alone_ = false;
            }
            continue;
        }
        if (t == Transition::release && in_key_table(code)) {
            batch.emplace_back(
                engine_bridge::NativeInputRecord{std::nullopt, now, engine_bridge::KeyInput{false, code}});
        }
    }
    if (captured_) {
        for (const auto index : buttons_.held_by(device)) {
            if (buttons_.transition(device, index, false) == Transition::release) {
                batch.emplace_back(
                    engine_bridge::NativeInputRecord{std::nullopt, now, engine_bridge::ButtonInput{index, false}});
            }
        }
    }
    if (batch.empty()) {
        return;
    }
    VOKTA_LOG_INFO(log_target, "native input device removed", {"device", device}, {"released", batch.size()});
    deliver_batch(batch);
}

void WorkerState::deliver_batch(std::span<const engine_bridge::NativeRecord> batch) {
    auto queue = shared_.target.with_state([](auto& state) { return state.queue; });
    if (!queue || queue->push_batch(batch) == engine_bridge::BatchOutcome::closed) {
        ++shared_.counters.no_engine_drops;
    }
}

}  // namespace vokta::native_input
