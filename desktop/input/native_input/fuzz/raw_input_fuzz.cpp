// Drives one native input worker over the simulated desktop with a stream of raw input messages
// and the changes around them, and checks what the engine must be handed whatever arrives.
//
// The bytes are steps, each a kind byte and its fields, little endian; a step cut short ends the
// stream. Kind byte: bits 0-2 the step, bits 3-6 milliseconds since the previous step, bit 7 the
// packet's sink flag. Devices are device:u8 mod 4.
//   0 key packet      device:u8 make_code:u16 flags:u16
//   1 mouse packet    device:u8 flags:u16 button_flags:u16 button_data:i16 dx:i32 dy:i32
//   2 device removed  device:u8
//   3 foreground      window:u8 (mod 3: the mapping window, another window, none)
//   4 capture request how:u8 (bit 0 wanted, bit 1 state2, bit 2 a frame follows, bit 3 a place
//                     follows) [frame x, y, width, height: i16] [place x, y: u8 percent]
//   5 held now        key:u16 (0 none) buttons:u8 (bits 0-4), what the next foreground or capture finds
//   6 cursor moves    x:i32 y:i32
//   7 engine restart  a new engine attaches its queue
// At the end every device is unplugged.
//
// What must hold: a key record names the packet's own code, a code of the key table and never
// right Alt; the engine sees no second press of what it holds and no release of what it does not
// (controls clear what they cover); relative motion arrives exactly once and unchanged, an
// absolute packet only as a cursor sample in state1; each button and wheel record stands for a
// bit of its packet; a cursor sample lies in 0..100 under the applied revision; unplugging
// releases and nothing else; once every device is gone the engine holds nothing.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "desktop/input/native_input/shared_state.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "desktop/input/native_input/worker_state.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

namespace {

namespace engine_bridge = vokta::runtime_engine::engine_bridge;
namespace native = vokta::native_input;
namespace platform = vokta::platform;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "raw input fuzz: %s\n", what);
        std::abort();
    }
}

constexpr platform::WindowId fuzz_mapping_window = 7;
constexpr platform::WindowId fuzz_other_window = 9;
constexpr std::uint64_t fuzz_session = 5;
constexpr platform::InputDevice first_device = 0x100;
constexpr std::uint8_t device_count = 4;
constexpr std::uint8_t button_count = 5;

// Button n of a mouse packet goes down with its bit here and up with the next bit.
constexpr std::array<std::uint16_t, button_count> button_down_bits = {0x1, 0x10, 0x4, 0x40, 0x100};

class StepReader {
public:
    explicit StepReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <class T>
    bool take(T& out) {
        using Unsigned = std::make_unsigned_t<T>;
        if (bytes_.size() < sizeof(T)) {
            bytes_ = {};
            return false;
        }
        Unsigned value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<Unsigned>(value | static_cast<Unsigned>(static_cast<Unsigned>(bytes_[i]) << (8 * i)));
        }
        out = static_cast<T>(value);
        bytes_ = bytes_.subspan(sizeof(T));
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// What the engine holds down after the records and controls it was handed.
class EngineView {
public:
    void apply(const engine_bridge::EngineControl& control) {
        require(!control.has(engine_bridge::ControlReason::input_fault), "a batch that did not fit an empty queue");
        buttons_.clear();
        if (control.scope == engine_bridge::ControlScope::all) {
            keys_.clear();
        }
    }

    void apply(const engine_bridge::NativeInput& input) {
        if (const auto* key = std::get_if<engine_bridge::KeyInput>(&input)) {
            require(native::in_key_table(key->code), "a key record outside the key table");
            require(key->code != native::right_alt_code, "right Alt reached the engine");
            if (key->down) {
                require(keys_.insert(key->code).second, "a second key-down of a held key");
            } else {
                require(keys_.erase(key->code) == 1, "a key-up of a key the engine does not hold");
            }
        } else if (const auto* button = std::get_if<engine_bridge::ButtonInput>(&input)) {
            require(button->button < button_count, "a button record of no mouse button");
            if (button->down) {
                require(buttons_.insert(button->button).second, "a second press of a held button");
            } else {
                require(buttons_.erase(button->button) == 1, "a button release the engine never saw pressed");
            }
        }
    }

    [[nodiscard]] bool holds_nothing() const { return keys_.empty() && buttons_.empty(); }

private:
    std::set<std::uint16_t> keys_;
    std::set<std::uint8_t> buttons_;
};

// What one step handed the engine.
struct Handed {
    std::vector<engine_bridge::NativeMotionRecord> motion;
    std::vector<engine_bridge::NativeInputRecord> inputs;
};

// A worker set up as the tests set one up: its mapping window in the foreground, an engine
// attached, nothing captured yet.
class FuzzWorker {
public:
    FuzzWorker() {
        desktop_->add_window(fuzz_mapping_window, {{{100, 200}, 400, 300}, 96});
        desktop_->add_window(fuzz_other_window, {{{0, 0}, 50, 50}, 96});
        desktop_->set_foreground(fuzz_mapping_window);
        shared_.current_generation = 1;
        shared_.mapping_window = fuzz_mapping_window;
        state_.emplace(shared_, desktop_, 1, stop_);
        target_.attach(fuzz_session, queue_);
        state_->apply_capture();
        (void)take();
    }
    ~FuzzWorker() { queue_->close(); }
    FuzzWorker(const FuzzWorker&) = delete;
    FuzzWorker& operator=(const FuzzWorker&) = delete;

    void send(const platform::RawInputMessage& message, native::Instant at) { state_->on_raw_input(message, at); }

    void request_capture(std::optional<engine_bridge::NativeCaptureSpec> spec) {
        if (spec) {
            (void)native::store_capture_spec(shared_, fuzz_session, *spec);
        }
        {
            const std::scoped_lock lock(shared_.spec_mutex);
            shared_.spec.wanted = spec.has_value();
        }
        state_->on_wake();
    }

    void restart_engine() {
        queue_->close();
        queue_ = std::make_shared<engine_bridge::EngineInputQueue>(vokta::precise_wait::Waker{});
        view_ = {};
        target_.attach(fuzz_session, queue_);
        state_->on_wake();
    }

    // The engine's pass: the control first, as the engine applies it before what it covers, then
    // every queued record.
    Handed take() {
        if (const auto control = queue_->take_control()) {
            view_.apply(*control);
        }
        Handed handed;
        std::vector<engine_bridge::EngineInputRecord> chunk;
        do {
            queue_->drain(chunk);
            for (const auto& record : chunk) {
                if (const auto* motion = std::get_if<engine_bridge::NativeMotionRecord>(&record.item)) {
                    handed.motion.push_back(*motion);
                } else if (const auto* input = std::get_if<engine_bridge::NativeInputRecord>(&record.item)) {
                    view_.apply(input->input);
                    handed.inputs.push_back(*input);
                }
            }
        } while (chunk.size() == engine_bridge::EngineInputQueue::drain_limit);
        return handed;
    }

    [[nodiscard]] bool captured() const { return state_->captured(); }

    // The capture mode and revision the worker published.
    [[nodiscard]] std::pair<std::uint8_t, std::uint64_t> applied() {
        const std::scoped_lock lock(shared_.spec_mutex);
        return {shared_.spec.mode, shared_.spec.applied_revision};
    }

    [[nodiscard]] const EngineView& view() const { return view_; }
    [[nodiscard]] vokta::native_input::testing::SimulatedDesktop& desktop() { return *desktop_; }

private:
    engine_bridge::NativeTarget target_;
    native::SharedState shared_{target_};
    std::shared_ptr<vokta::native_input::testing::SimulatedDesktop> desktop_ =
        std::make_shared<vokta::native_input::testing::SimulatedDesktop>();
    std::shared_ptr<engine_bridge::EngineInputQueue> queue_ = std::make_shared<engine_bridge::EngineInputQueue>(
        vokta::precise_wait::Waker{});
    std::atomic<bool> stop_{false};
    std::optional<native::WorkerState> state_;
    EngineView view_;
};

// Checks shared by every packet's records: their time is the packet's arrival, and a cursor
// sample exists only under a state1 capture, inside the rectangle, of the applied revision.
void check_times_and_samples(FuzzWorker& worker, const Handed& handed, native::Instant at) {
    const auto [mode, revision] = worker.applied();
    const bool state1 = worker.captured() && mode == static_cast<std::uint8_t>(engine_bridge::CaptureMode::state1);
    const auto check_sample = [&](const std::optional<engine_bridge::PointerSample>& sample) {
        if (!sample) {
            return;
        }
        require(state1, "a cursor sample outside a state1 capture");
        require(sample->x >= 0.0 && sample->x <= 100.0 && sample->y >= 0.0 && sample->y <= 100.0,
                "a cursor sample outside its rectangle");
        require(sample->revision == revision, "a cursor sample of another capture revision");
    };
    for (const auto& motion : handed.motion) {
        require(motion.first == at && motion.last == at, "motion stamped with another time");
        check_sample(motion.sample);
    }
    for (const auto& input : handed.inputs) {
        require(input.at == at, "an input stamped with another time");
        check_sample(input.sample);
    }
}

void check_key(const platform::RawKeyPacket& packet, const Handed& handed) {
    require(handed.motion.empty(), "motion from a key packet");
    require(handed.inputs.size() <= 1, "more than one record from one key packet");
    if (handed.inputs.empty()) {
        return;
    }
    const auto* key = std::get_if<engine_bridge::KeyInput>(&handed.inputs.front().input);
    require(key != nullptr, "a mouse record from a key packet");
    require(native::key_code_of(packet) == key->code, "a key record of another code than its packet");
    require(key->down == ((packet.flags & platform::RawKeyPacket::key_break) == 0),
            "a key record of the other direction than its packet");
}

void check_mouse(FuzzWorker& worker, const platform::RawMousePacket& packet, const Handed& handed) {
    using platform::RawMousePacket;
    const auto [mode, revision] = worker.applied();
    const bool captured = worker.captured();
    const bool state1 = captured && mode == static_cast<std::uint8_t>(engine_bridge::CaptureMode::state1);
    const bool absolute = (packet.flags & RawMousePacket::move_absolute) != 0;
    const bool moved = !absolute && (packet.dx != 0 || packet.dy != 0);

    const bool motion_due = captured && (moved || (state1 && absolute));
    require(handed.motion.size() == (motion_due ? 1U : 0U), "motion handed other than once per moving packet");
    if (motion_due) {
        const auto& motion = handed.motion.front();
        require(motion.dx == (moved ? packet.dx : 0) && motion.dy == (moved ? packet.dy : 0),
                "motion other than the packet's own");
        require(motion.samples == 1, "one packet counted as several");
        require(motion.revision == revision, "motion of another capture revision");
    }

    std::size_t wheels = 0;
    for (const auto& input : handed.inputs) {
        require(captured, "mouse input while the mouse is not captured");
        if (const auto* button = std::get_if<engine_bridge::ButtonInput>(&input.input)) {
            require(button->button < button_count, "a button record of no mouse button");
            const auto down_bit = button_down_bits[button->button];
            const auto bit = button->down ? down_bit : static_cast<std::uint16_t>(down_bit << 1);
            require((packet.button_flags & bit) != 0, "a button record its packet has no bit for");
        } else if (const auto* wheel = std::get_if<engine_bridge::WheelInput>(&input.input)) {
            ++wheels;
            require((packet.button_flags & RawMousePacket::wheel) != 0, "a wheel record without the wheel bit");
            require(wheel->delta == packet.button_data, "a wheel record of another step than its packet");
        } else {
            require(false, "a key record from a mouse packet");
        }
    }
    const bool wheel_due = captured && (packet.button_flags & RawMousePacket::wheel) != 0 && packet.button_data != 0;
    require(wheels == (wheel_due ? 1U : 0U), "a wheel step handed other than once");
}

void check_removal(const Handed& handed) {
    require(handed.motion.empty(), "motion from an unplugged device");
    for (const auto& input : handed.inputs) {
        require(!input.sample, "a cursor sample with an unplug release");
        const auto* key = std::get_if<engine_bridge::KeyInput>(&input.input);
        const auto* button = std::get_if<engine_bridge::ButtonInput>(&input.input);
        require((key != nullptr && !key->down) || (button != nullptr && !button->down),
                "an unplugged device handed something else than a release");
    }
}

platform::InputDevice device_of(std::uint8_t byte) { return first_device + byte % device_count; }

// One step from the stream; false once the stream ends.
bool run_step(StepReader& in, FuzzWorker& worker, native::Instant& now) {
    std::uint8_t kind = 0;
    if (!in.take(kind)) {
        return false;
    }
    now += std::chrono::milliseconds((kind >> 3) & 0xF);
    const bool sink = (kind & 0x80) != 0;
    std::uint8_t device = 0;
    switch (kind & 0x7) {
        case 0: {
            platform::RawKeyPacket packet;
            if (!(in.take(device) && in.take(packet.make_code) && in.take(packet.flags))) {
                return false;
            }
            packet.device = device_of(device);
            worker.send({packet, sink}, now);
            const auto handed = worker.take();
            check_times_and_samples(worker, handed, now);
            check_key(packet, handed);
            return true;
        }
        case 1: {
            platform::RawMousePacket packet;
            if (!(in.take(device) && in.take(packet.flags) && in.take(packet.button_flags) &&
                  in.take(packet.button_data) && in.take(packet.dx) && in.take(packet.dy))) {
                return false;
            }
            packet.device = device_of(device);
            worker.send({packet, sink}, now);
            const auto handed = worker.take();
            check_times_and_samples(worker, handed, now);
            check_mouse(worker, packet, handed);
            return true;
        }
        case 2: {
            if (!in.take(device)) {
                return false;
            }
            worker.send({platform::InputDeviceRemoved{device_of(device)}, sink}, now);
            const auto handed = worker.take();
            check_times_and_samples(worker, handed, now);
            check_removal(handed);
            return true;
        }
        case 3: {
            std::uint8_t window = 0;
            if (!in.take(window)) {
                return false;
            }
            constexpr std::array<platform::WindowId, 3> windows = {fuzz_mapping_window, fuzz_other_window, 0};
            worker.desktop().set_foreground(windows[window % windows.size()]);
            worker.send({platform::ForegroundChanged{}, sink}, now);
            break;
        }
        case 4: {
            std::uint8_t how = 0;
            if (!in.take(how)) {
                return false;
            }
            engine_bridge::NativeCaptureSpec spec;
            spec.mode = (how & 0x2) != 0 ? engine_bridge::CaptureMode::state2 : engine_bridge::CaptureMode::state1;
            if ((how & 0x4) != 0) {
                std::array<std::int16_t, 4> frame{};
                for (auto& value : frame) {
                    if (!in.take(value)) {
                        return false;
                    }
                }
                spec.clip = engine_bridge::ClipRect{static_cast<double>(frame[0]), static_cast<double>(frame[1]),
                                                    static_cast<double>(frame[2]), static_cast<double>(frame[3])};
            }
            if ((how & 0x8) != 0) {
                std::uint8_t x = 0;
                std::uint8_t y = 0;
                if (!(in.take(x) && in.take(y))) {
                    return false;
                }
                spec.place = engine_bridge::PercentPoint{static_cast<double>(x), static_cast<double>(y)};
            }
            worker.request_capture((how & 0x1) != 0 ? std::optional(spec) : std::nullopt);
            break;
        }
        case 5: {
            std::uint16_t key = 0;
            std::uint8_t buttons = 0;
            if (!(in.take(key) && in.take(buttons))) {
                return false;
            }
            worker.desktop().set_held_keys(key == 0 ? std::vector<std::uint16_t>{} : std::vector{key});
            std::array<bool, button_count> held{};
            for (std::size_t i = 0; i < held.size(); ++i) {
                held[i] = ((buttons >> i) & 1) != 0;
            }
            worker.desktop().set_held_buttons(held);
            break;
        }
        case 6: {
            platform::ScreenPoint point;
            if (!(in.take(point.x) && in.take(point.y))) {
                return false;
            }
            (void)worker.desktop().set_cursor_position(point);
            break;
        }
        default: worker.restart_engine(); break;
    }
    const auto handed = worker.take();
    require(handed.motion.empty() && handed.inputs.empty(), "input handed without a packet or an unplug");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorker worker;
    StepReader in(std::span(data, size));
    native::Instant now{};
    while (run_step(in, worker, now)) {
    }
    for (std::uint8_t device = 0; device < device_count; ++device) {
        worker.send({platform::InputDeviceRemoved{device_of(device)}, false}, now);
        const auto handed = worker.take();
        check_times_and_samples(worker, handed, now);
        check_removal(handed);
    }
    require(worker.view().holds_nothing(), "the engine holds input after every device is gone");
    return 0;
}
