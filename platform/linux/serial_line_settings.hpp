#pragma once
// The line settings of a terminal device through the kernel's termios2 requests, which carry the
// baud as a number: a rate without a B constant is set as simply as 921600. Kept apart from
// <termios.h>, whose struct of the same name the kernel header would clash with.
#include <cstdint>

#include "platform/error.hpp"

namespace vokta::platform::linux_backend {

struct LineSettings {
    std::uint32_t input_flags = 0;
    std::uint32_t output_flags = 0;
    std::uint32_t control_flags = 0;
    std::uint32_t local_flags = 0;
    std::uint8_t min_bytes = 0;    // VMIN
    std::uint8_t time_tenths = 0;  // VTIME
    std::uint32_t input_baud = 0;
    std::uint32_t output_baud = 0;
};

Result<LineSettings> read_line_settings(int fd);

// Raw bytes both ways at `baud` (> 0): 8 data bits, no parity, one stop bit, no hardware or
// software flow control, the receiver on and the modem status lines ignored. A read of an
// empty non-blocking device then reports EAGAIN, so an end-of-file read means a hang-up.
// Every other setting keeps what the device had.
Result<void> apply_raw_line(int fd, std::uint32_t baud);

}  // namespace vokta::platform::linux_backend
