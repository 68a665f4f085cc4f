#pragma once
// The reader thread of a bridge link ("vokta-serial-link"): reads the port, splits what the
// bridge sends into text lines and app-link frames, queues the frames for the app-link transport
// and hands each line to the handshake tracker and to every line subscriber. Five failed reads in
// a row (a port pulled out) end it; read time-outs are the idle line and never count.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/bridge/serial_link/link_state.hpp"
#include "platform/clock.hpp"
#include "platform/serial_port.hpp"

namespace vokta::serial_link {

inline constexpr std::string_view reader_idle_sleep_variable = "VOKTA_SERIAL_READER_IDLE_SLEEP_MS";
inline constexpr std::chrono::milliseconds read_timeout{1000};
inline constexpr std::size_t read_buffer_size = 4096;
inline constexpr int max_consecutive_read_failures = 5;
inline constexpr std::chrono::milliseconds read_failure_pause{50};

// The pause after each idle read: 50 ms when the variable holds exactly 50 (white space around
// it and a leading "+" allowed), else none.
std::optional<std::chrono::milliseconds> reader_idle_sleep();

// Starts the reader; `clock` stamps what it receives and must outlive it. When no thread can be
// started it logs the failure, clears the link's open flag and returns none; the link then has
// no reader.
std::optional<std::thread> spawn_reader(std::string port_name, std::shared_ptr<platform::SerialPort> port,
                                        std::shared_ptr<SerialLinkState> state, std::shared_ptr<std::atomic<bool>> stop,
                                        const platform::MonotonicClock& clock);

}  // namespace vokta::serial_link
