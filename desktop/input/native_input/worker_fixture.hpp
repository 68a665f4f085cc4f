#pragma once
// A worker's state driven on the test thread over the simulated desktop, with an attached
// engine queue whose records the test reads back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/input/native_input/simulated_desktop.hpp"
#include "desktop/input/native_input/worker_state.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

namespace vokta::native_input::testing {

namespace engine_bridge = runtime_engine::engine_bridge;

inline constexpr platform::WindowId mapping_window = 7;
inline constexpr platform::WindowId other_window = 9;
inline constexpr std::uint64_t session_id = 5;
inline constexpr platform::InputDevice keyboard1 = 0x101;
inline constexpr platform::InputDevice keyboard2 = 0x102;
inline constexpr platform::InputDevice mouse1 = 0x201;

inline platform::RawInputMessage key_packet(std::uint16_t make, bool down, bool e0 = false,
                                            platform::InputDevice device = keyboard1) {
    const auto flags = static_cast<std::uint16_t>((down ? 0 : platform::RawKeyPacket::key_break) |
                                                  (e0 ? platform::RawKeyPacket::key_e0 : 0));
    return {platform::RawKeyPacket{device, make, flags}, false};
}

inline platform::RawInputMessage mouse_packet(platform::RawMousePacket packet) {
    if (packet.device == 0) {
        packet.device = mouse1;
    }
    return {packet, false};
}

class WorkerFixture : public ::testing::Test {
protected:
    WorkerFixture() {
        desktop->add_window(mapping_window, {{{100, 200}, 400, 300}, 96});
        desktop->add_window(other_window, {{{0, 0}, 50, 50}, 96});
        desktop->set_foreground(mapping_window);
        shared.current_generation = 1;
        shared.mapping_window = mapping_window;
    }
    ~WorkerFixture() override { queue->close(); }

    WorkerState& begin() {
        state.emplace(shared, desktop, 1, stop);
        return *state;
    }

    void attach() {
        target.attach(session_id, queue);
        state->apply_capture();
    }

    // A session with a spec that wants capture, captured by one apply.
    void capture(engine_bridge::NativeCaptureSpec spec) {
        attach();
        respec(spec);
        {
            const std::scoped_lock lock(shared.spec_mutex);
            shared.spec.wanted = true;
        }
        state->apply_capture();
    }

    std::uint64_t respec(const engine_bridge::NativeCaptureSpec& spec, std::uint64_t session = session_id) {
        const auto revision = store_capture_spec(shared, session, spec);
        state->apply_capture();
        return revision;
    }

    void send(const platform::RawInputMessage& message) { state->on_raw_input(message, clock_now()); }

    void focus(platform::WindowId window) {
        desktop->set_foreground(window);
        state->on_raw_input({platform::ForegroundChanged{}, false}, clock_now());
    }

    std::vector<engine_bridge::EngineInputRecord> take() {
        std::vector<engine_bridge::EngineInputRecord> all;
        std::vector<engine_bridge::EngineInputRecord> chunk;
        do {
            queue->drain(chunk);
            all.insert(all.end(), chunk.begin(), chunk.end());
        } while (!chunk.empty());
        return all;
    }

    std::vector<engine_bridge::NativeInput> inputs() {
        std::vector<engine_bridge::NativeInput> out;
        for (const auto& record : take()) {
            if (const auto* input = std::get_if<engine_bridge::NativeInputRecord>(&record.item)) {
                out.push_back(input->input);
            }
        }
        return out;
    }

    std::vector<engine_bridge::events::CaptureState> capture_events() {
        std::vector<engine_bridge::events::CaptureState> out;
        for (const auto& record : take()) {
            if (const auto* event = std::get_if<engine_bridge::EngineInputEvent>(&record.item)) {
                if (const auto* state_event = std::get_if<engine_bridge::events::CaptureState>(event)) {
                    out.push_back(*state_event);
                }
            }
        }
        return out;
    }

    SpecBlock block() {
        const std::scoped_lock lock(shared.spec_mutex);
        return shared.spec;
    }

    static Instant clock_now() { return std::chrono::steady_clock::now(); }

    runtime_engine::engine_bridge::NativeTarget target;
    SharedState shared{target};
    std::shared_ptr<SimulatedDesktop> desktop = std::make_shared<SimulatedDesktop>();
    std::shared_ptr<engine_bridge::EngineInputQueue> queue = std::make_shared<engine_bridge::EngineInputQueue>(
        precise_wait::Waker{});
    std::atomic<bool> stop{false};
    std::optional<WorkerState> state;
};

inline engine_bridge::NativeInput key(std::uint16_t code, bool down) { return engine_bridge::KeyInput{down, code}; }
inline engine_bridge::NativeInput button(std::uint8_t index, bool down) {
    return engine_bridge::ButtonInput{index, down};
}

}  // namespace vokta::native_input::testing
