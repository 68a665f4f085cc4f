#include "pal/usb_event.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "platform/clock.hpp"
#include "platform/random.hpp"
#include "platform/uuid.hpp"

namespace vokta_pal {
namespace {

constexpr std::array<std::string_view, 4> kSeverityJson = {"trace", "info", "warn", "error"};
constexpr std::array<std::string_view, 4> kSeverityDisplay = {"Trace", "Info", "Warn", "Error"};
constexpr std::array<std::string_view, 13> kStepJson = {
    "enumerate",       "open",         "aoa_get_protocol",    "aoa_send_string", "aoa_start_accessory",
    "aoa_reenumerate", "hid_register", "hid_set_report_desc", "hid_send_input",  "hid_unregister",
    "driver_inspect",  "driver_bind",  "driver_restore"};
constexpr std::array<std::string_view, 13> kStepDisplay = {
    "Enumerate",      "Open",        "AoaGetProtocol",   "AoaSendString", "AoaStartAccessory",
    "AoaReenumerate", "HidRegister", "HidSetReportDesc", "HidSendInput",  "HidUnregister",
    "DriverInspect",  "DriverBind",  "DriverRestore"};

template <std::size_t N, class E>
std::string_view lookup(const std::array<std::string_view, N>& names, E value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view();
}

// An id that never fails: the system random source, else the nil-like v4 pattern.
std::string fresh_event_id() {
    if (auto id = vokta::platform::uuid_v4(vokta::platform::system_random())) return std::move(*id);
    return "00000000-0000-4000-8000-000000000000";
}

void append_string(std::string& out, std::string_view text) {
    out += vokta::json::to_string(vokta::json::Value(std::string(text)));
}

template <class T>
void append_optional(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out += "null";
    } else if constexpr (std::is_same_v<T, std::string>) {
        append_string(out, *value);
    } else {
        out += fmt::format("{}", static_cast<long long>(*value));
    }
}

}  // namespace

std::string_view json_name(UsbSeverity severity) noexcept { return lookup(kSeverityJson, severity); }
std::string_view json_name(UsbStep step) noexcept { return lookup(kStepJson, step); }
std::string_view display_name(UsbSeverity severity) noexcept { return lookup(kSeverityDisplay, severity); }
std::string_view display_name(UsbStep step) noexcept { return lookup(kStepDisplay, step); }

UsbEvent UsbEvent::make(UsbSeverity severity, UsbStep step, std::string message) {
    UsbEvent event;
    event.event_id = fresh_event_id();
    event.at = vokta::platform::system_wall_clock().now();
    event.severity = severity;
    event.step = step;
    event.message = std::move(message);
    return event;
}

UsbEvent&& UsbEvent::with_device(std::string platform_id) && {
    device_platform_id = std::move(platform_id);
    return std::move(*this);
}

UsbEvent&& UsbEvent::with_code(std::string value) && {
    code = std::move(value);
    return std::move(*this);
}

UsbEvent&& UsbEvent::with_transfer(UsbTransferTrace transfer) && {
    usb = transfer;
    return std::move(*this);
}

std::string elapsed_micros_text(ElapsedMicros micros) {
    if (micros == 0) return "0";
    std::string digits;
    while (micros > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(micros % 10)));
        micros /= 10;
    }
    return digits;
}

std::string format_event_time(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto nanos_since_epoch = duration_cast<nanoseconds>(at.time_since_epoch());
    const auto day = floor<days>(nanos_since_epoch);
    const year_month_day date{sys_days{day}};
    const hh_mm_ss<nanoseconds> time{nanos_since_epoch - day};
    const int year = static_cast<int>(date.year());
    return fmt::format("{}{:06}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}Z", year < 0 ? '-' : '+', year < 0 ? -year : year,
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string usb_event_json(const UsbEvent& event) {
    std::string out = "{\"event_id\":";
    append_string(out, event.event_id);
    out += ",\"at\":";
    append_string(out, format_event_time(event.at));
    out += ",\"severity\":";
    append_string(out, json_name(event.severity));
    out += ",\"step\":";
    append_string(out, json_name(event.step));
    out += ",\"message\":";
    append_string(out, event.message);
    out += ",\"device_platform_id\":";
    append_optional(out, event.device_platform_id);
    out += ",\"usb\":";
    if (const auto& usb = event.usb) {
        out += "{\"request\":";
        append_optional(out, usb->request);
        out += ",\"value\":";
        append_optional(out, usb->value);
        out += ",\"index\":";
        append_optional(out, usb->index);
        out += ",\"length\":";
        append_optional(out, usb->length);
        out += ",\"native_code\":";
        append_optional(out, usb->native_code);
        out += ",\"elapsed_micros\":";
        out += elapsed_micros_text(usb->elapsed_micros);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"code\":";
    append_optional(out, event.code);
    out += '}';
    return out;
}

}  // namespace vokta_pal
