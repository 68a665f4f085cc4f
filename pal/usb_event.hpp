#pragma once
// The operation trace: one self-contained record per USB step, handed to a sink the caller
// supplies (the desktop forwards it to its windows, the command-line tool prints it).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vokta_pal {

// Microseconds wide enough for any duration the steady clock can express.
__extension__ typedef unsigned __int128 ElapsedMicros;

enum class UsbSeverity : std::uint8_t { Trace, Info, Warn, Error };

enum class UsbStep : std::uint8_t {
    Enumerate,
    Open,
    AoaGetProtocol,
    AoaSendString,
    AoaStartAccessory,
    AoaReenumerate,
    HidRegister,
    HidSetReportDesc,
    HidSendInput,
    HidUnregister,
    DriverInspect,
    DriverBind,
    DriverRestore,
};

// JSON names ("trace", "aoa_send_string") and text-output names ("Trace", "AoaSendString").
std::string_view json_name(UsbSeverity severity) noexcept;
std::string_view json_name(UsbStep step) noexcept;
std::string_view display_name(UsbSeverity severity) noexcept;
std::string_view display_name(UsbStep step) noexcept;

struct UsbTransferTrace {
    std::optional<std::uint8_t> request;
    std::optional<std::uint16_t> value;
    std::optional<std::uint16_t> index;
    std::optional<std::uint16_t> length;
    std::optional<std::int64_t> native_code;
    ElapsedMicros elapsed_micros = 0;

    friend bool operator==(const UsbTransferTrace&, const UsbTransferTrace&) = default;
};

struct UsbEvent {
    std::string event_id;  // random version-4 UUID
    std::chrono::system_clock::time_point at;
    UsbSeverity severity = UsbSeverity::Info;
    UsbStep step = UsbStep::Enumerate;
    std::string message;
    std::optional<std::string> device_platform_id;
    std::optional<UsbTransferTrace> usb;
    std::optional<std::string> code;

    // A fresh id and the current time; no device, transfer or code.
    static UsbEvent make(UsbSeverity severity, UsbStep step, std::string message);

    UsbEvent&& with_device(std::string platform_id) &&;
    UsbEvent&& with_code(std::string code) &&;
    UsbEvent&& with_transfer(UsbTransferTrace transfer) &&;
};

// Called synchronously on the operation's thread, once per event, in step order; never fails.
using UsbEventSink = std::function<void(UsbEvent)>;

// The compact JSON object, members event_id, at, severity, step, message, device_platform_id,
// usb, code in that order; absent values are null.
std::string usb_event_json(const UsbEvent& event);

// "+002025-06-01T08:09:10.123456789Z": signed six-digit year, nine decimals, UTC.
std::string format_event_time(std::chrono::system_clock::time_point at);

// Decimal digits of the full 128-bit value.
std::string elapsed_micros_text(ElapsedMicros micros);

}  // namespace vokta_pal
