#include "desktop/bridge/serial_link/reader.hpp"

#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "common/log/log.hpp"
#include "common/text.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/log_target.hpp"
#include "desktop/bridge/serial_link/reply_tracker.hpp"
#include "desktop/bridge/serial_link/uplink_demux.hpp"
#include "platform/environment.hpp"
#include "platform/serial_port.hpp"
#include "platform/thread_name.hpp"

namespace vokta::serial_link {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds experiment_idle_sleep = 50ms;

struct ReaderThread {
    std::string port_name;
    std::shared_ptr<platform::SerialPort> port;
    std::shared_ptr<SerialLinkState> state;
    std::shared_ptr<std::atomic<bool>> stop;
    const platform::MonotonicClock* clock = nullptr;
    std::optional<std::chrono::milliseconds> idle_sleep;
    UplinkDemux demux;
    BridgeReplyTracker tracker;

    void dispatch_line(const std::string& line) {
        state->lines_received.fetch_add(1, std::memory_order_relaxed);
        if (line.starts_with("USBSTATE:") || line.starts_with("WARN:")) {
            VOKTA_LOG_INFO(log_target, "esp32 USB diagnostic", {"port", port_name}, {"diagnostic", common::trim(line)});
        }
        (void)take_firmware_stats_line(*state, port_name, line, clock->now());
        track_reply(tracker, line, *state, clock->now());
        state->subscribers.publish(line);
    }

    void take(std::span<const std::uint8_t> bytes) {
        state->capture_raw_bytes(bytes);
        demux.push(bytes, clock->now());
        while (auto item = demux.pop()) {
            if (auto* frame = std::get_if<std::vector<std::uint8_t>>(&*item)) {
                state->frames.push(std::move(*frame));
            } else {
                dispatch_line(std::get<std::string>(*item));
            }
        }
    }

    void run() {
        (void)platform::set_current_thread_name("vokta-serial-link");
        if (idle_sleep) {
            VOKTA_LOG_WARN(log_target,
                           "B0-1 experiment active: serial reader parks between reads. Diagnostic build "
                           "behaviour — unset VOKTA_SERIAL_READER_IDLE_SLEEP_MS",
                           {"port", port_name}, {"ms", idle_sleep->count()});
        }
        std::vector<std::uint8_t> buffer(read_buffer_size);
        int failures = 0;
        bool lines_ended = false;
        while (!stop->load(std::memory_order_acquire)) {
            const auto got = port->read(buffer, read_timeout);
            if (!got) {
                // The owner cancels the read it stops us in; that is no failure of the port.
                if (stop->load(std::memory_order_acquire)) {
                    break;
                }
                ++failures;
                VOKTA_LOG_WARN(log_target,
                               "serial link read failed (" + std::to_string(failures) + "): " + got.error().text,
                               {"port", port_name});
                // An unplugged adapter never answers again: whoever waits for its lines hears of
                // it now, not at the end of their wait.
                if (platform::serial_device_gone(got.error())) {
                    lines_ended = true;
                    state->subscribers.end();
                }
                if (failures >= max_consecutive_read_failures) {
                    break;
                }
                std::this_thread::sleep_for(read_failure_pause);
            } else if (*got == 0) {
                if (idle_sleep) {
                    std::this_thread::sleep_for(*idle_sleep);
                }
            } else {
                failures = 0;
                if (std::exchange(lines_ended, false)) {
                    state->subscribers.reopen();
                }
                take(std::span(buffer).first(*got));
            }
        }
        state->open.store(false, std::memory_order_release);
        state->subscribers.end();
        state->frames.wake_all();
    }
};

}  // namespace

std::optional<std::chrono::milliseconds> reader_idle_sleep() {
    const auto environment = platform::env();
    const auto value = environment->get(reader_idle_sleep_variable);
    if (!value) {
        return std::nullopt;
    }
    const auto number = common::parse_u32_decimal(common::trim(*value));
    if (!number || std::chrono::milliseconds(*number) != experiment_idle_sleep) {
        return std::nullopt;
    }
    return experiment_idle_sleep;
}

std::optional<std::thread> spawn_reader(std::string port_name, std::shared_ptr<platform::SerialPort> port,
                                        std::shared_ptr<SerialLinkState> state, std::shared_ptr<std::atomic<bool>> stop,
                                        const platform::MonotonicClock& clock) {
    auto reader = std::make_unique<ReaderThread>(ReaderThread{
        .port_name = std::move(port_name),
        .port = std::move(port),
        .state = state,
        .stop = std::move(stop),
        .clock = &clock,
        .idle_sleep = reader_idle_sleep(),
        .demux = {},
        .tracker = {},
    });
    try {
        return std::thread([reader = std::move(reader)] { reader->run(); });
    } catch (const std::system_error& error) {
        VOKTA_LOG_WARN(log_target, std::string("spawn serial link reader failed: ") + error.what());
        state->open.store(false, std::memory_order_release);
        state->subscribers.end();
        return std::nullopt;
    }
}

}  // namespace vokta::serial_link
