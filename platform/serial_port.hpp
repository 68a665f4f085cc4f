#pragma once
// A serial port opened for raw binary traffic: 8 data bits, no parity, one stop bit, no flow
// control, DTR and RTS dropped after opening. One thread may read while another writes; any
// thread may cancel them or set the modem lines. Reads hand over what is there as soon as one
// byte is; writes report how much the port took before their time-out.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace vokta::platform {

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Up to buffer.size() bytes, returned as soon as at least one is there; 0 when `timeout`
    // passed without any. A port whose device went away fails instead of timing out.
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

    // Hands `bytes` to the port, waiting up to `timeout` for room: the number it took, which is
    // all of them unless the time-out passed first (0 when it took none in that time).
    virtual Result<std::size_t> write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;

    // Waits until everything written has left the port (the output is sent, not discarded).
    // Not ended by cancel: without flow control the output always drains.
    virtual Result<void> flush() = 0;

    // Raises or drops a modem line. Fails with the OS error on a device without modem lines
    // (a pseudo-terminal).
    virtual Result<void> set_dtr(bool raised) = 0;
    virtual Result<void> set_rts(bool raised) = 0;

    // Ends the read and the write in progress on other threads with "Operation canceled" (error
    // code ECANCELED on Linux). Calls that start afterwards run normally.
    virtual void cancel() = 0;
};

// The device path of a port name: a name that is a path already is used unchanged, any other
// name is looked up among the devices ("ttyUSB0" is /dev/ttyUSB0).
std::string serial_port_path(std::string_view name);

// Why a port would not open, as the user can act on it: the account lacks the rights to the
// device (on Linux, it is not in the device's group), another program holds the port, or
// anything else.
enum class SerialOpenCause : std::uint8_t { permission_denied, busy, other };
SerialOpenCause serial_open_cause(const Error& error);

// Whether a failed read or write means the port's device is gone (unplugged, hung up), so that
// no later call on the same port can succeed.
bool serial_device_gone(const Error& error);

// Opens the port for reading and writing, for this process alone, at `baud` (any rate the
// device accepts, not only the standard ones), 8N1, no flow control, modem status ignored.
// Then drops DTR and RTS; a device without modem lines keeps the port open all the same.
// Fails with the OS error of the first step that failed, leaving nothing open.
Result<std::unique_ptr<SerialPort>> open_serial_port(std::string_view name, std::uint32_t baud);

}  // namespace vokta::platform
