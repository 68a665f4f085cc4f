// Placeholder reader: lines only, until the demultiplexing reader lands.
#include "desktop/serial_link/reader.hpp"

#include "desktop/serial_link/reply_tracker.hpp"

namespace vokta::serial_link {

std::optional<std::chrono::milliseconds> reader_idle_sleep() { return std::nullopt; }

std::optional<std::thread> spawn_reader(std::string port_name, std::shared_ptr<platform::SerialPort> port,
                                        std::shared_ptr<SerialLinkState> state,
                                        std::shared_ptr<std::atomic<bool>> stop,
                                        const platform::MonotonicClock& clock) {
    (void)port_name;
    return std::thread([port, state, stop, &clock] {
        BridgeReplyTracker tracker;
        std::string line;
        std::uint8_t buffer[read_buffer_size];
        int failures = 0;
        while (!stop->load()) {
            auto n = port->read(buffer, read_timeout);
            if (!n) {
                if (stop->load() || ++failures >= 5) {
                    break;
                }
                continue;
            }
            failures = 0;
            state->capture_raw_bytes(std::span(buffer, *n));
            for (std::size_t i = 0; i < *n; ++i) {
                if (buffer[i] == '\n') {
                    if (!line.empty()) {
                        state->lines_received.fetch_add(1);
                        track_reply(tracker, line, *state, clock.now());
                        state->subscribers.publish(line);
                    }
                    line.clear();
                } else if (buffer[i] >= 0x20 && buffer[i] < 0x7F) {
                    line += static_cast<char>(buffer[i]);
                }
            }
        }
        state->open.store(false);
        state->frames.wake_all();
    });
}

}  // namespace vokta::serial_link
