#pragma once
// The start arguments of a HID session, its start answer and its failure event payload.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/codec.hpp"
#include "common/json/record.hpp"
#include "hid/hid_device.hpp"

namespace vokta::hid_session {

enum class TransportKind : std::uint8_t { aoa, serial };

// {"kind": "aoa"} or {"kind": "serial", "port": "COM5"}.
struct TransportChoice {
    TransportKind kind = TransportKind::aoa;
    std::string port;  // serial only
    friend bool operator==(const TransportChoice&, const TransportChoice&) = default;
};

// "aoa" or "serial".
std::string_view transport_kind_text(TransportKind kind);
// "Aoa", or "Serial" and the port in braces, for log lines.
std::string describe(const TransportChoice& choice);

// One element of the devices list: "touch", or {"touch": null}.
struct DeviceKindArg {
    DeviceKindArg() = default;
    DeviceKindArg(vokta::hid::HidDeviceKind k) : kind(k) {}
    vokta::hid::HidDeviceKind kind = vokta::hid::HidDeviceKind::Keyboard;
    friend bool operator==(const DeviceKindArg&, const DeviceKindArg&) = default;
};

struct HidSessionStartArgs {
    std::string device_selector;
    std::vector<DeviceKindArg> devices;
    std::optional<TransportChoice> transport;
    bool runtime_perf_logging = false;
    std::optional<std::string> owner;
};

struct HidStreamEndpoint {
    std::string url;
    std::string token;
    friend bool operator==(const HidStreamEndpoint&, const HidStreamEndpoint&) = default;
};

struct HidSessionStartResult {
    HidStreamEndpoint stream;
};

struct HidSessionFailure {
    std::string code;
    std::string message;
};

}  // namespace vokta::hid_session

template <>
struct vokta::json::Codec<vokta::hid_session::DeviceKindArg> {
    static Result<vokta::hid_session::DeviceKindArg> decode(const Source& source);
    static Value encode(const vokta::hid_session::DeviceKindArg& kind);
};

template <>
struct vokta::json::Codec<vokta::hid_session::TransportChoice> {
    static Result<vokta::hid_session::TransportChoice> decode(const Source& source);
    static Value encode(const vokta::hid_session::TransportChoice& choice);
};

template <>
struct vokta::json::Record<vokta::hid_session::HidSessionStartArgs> {
    using T = vokta::hid_session::HidSessionStartArgs;
    static constexpr std::string_view name = "HidSessionStartArgs";
    static constexpr auto fields = std::tuple{field("deviceSelector", &T::device_selector),
                                              field("devices", &T::devices), field("transport", &T::transport),
                                              field("runtimePerfLogging", &T::runtime_perf_logging).with_default(),
                                              field("owner", &T::owner)};
};

template <>
struct vokta::json::Record<vokta::hid_session::HidStreamEndpoint> {
    using T = vokta::hid_session::HidStreamEndpoint;
    static constexpr std::string_view name = "HidStreamEndpoint";
    static constexpr auto fields = std::tuple{field("url", &T::url), field("token", &T::token)};
};

template <>
struct vokta::json::Record<vokta::hid_session::HidSessionStartResult> {
    using T = vokta::hid_session::HidSessionStartResult;
    static constexpr std::string_view name = "HidSessionStartResult";
    static constexpr auto fields = std::tuple{field("stream", &T::stream)};
};

template <>
struct vokta::json::Record<vokta::hid_session::HidSessionFailure> {
    using T = vokta::hid_session::HidSessionFailure;
    static constexpr std::string_view name = "HidSessionFailure";
    static constexpr auto fields = std::tuple{field("code", &T::code), field("message", &T::message)};
};
