#pragma once
// The phone's identity records: its hardware description as the web app sees it, and the hello
// record it opens a link with. Unknown members are ignored when reading either.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json/record.hpp"

namespace vokta::cursor_link {

struct DeviceFingerprint {
    std::string manufacturer;
    std::string brand;
    std::string device;
    std::string model;
    std::uint32_t nat_w = 0;
    std::uint32_t nat_h = 0;
    double density = 0.0;
    std::uint32_t api = 0;

    friend bool operator==(const DeviceFingerprint&, const DeviceFingerprint&) = default;
};

// Every member may be absent and then keeps its default.
struct AppHandshake {
    std::string app_version;
    std::uint32_t protocol = 0;
    std::string model;
    std::string platform;
    std::string device_key;
    std::string secret;
    std::vector<std::string> features;

    friend bool operator==(const AppHandshake&, const AppHandshake&) = default;
};

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::DeviceFingerprint> {
    using T = vokta::cursor_link::DeviceFingerprint;
    static constexpr std::string_view name = "DeviceFingerprint";
    static constexpr auto fields = std::tuple{
        field("manufacturer", &T::manufacturer),
        field("brand", &T::brand),
        field("device", &T::device),
        field("model", &T::model),
        field("natW", &T::nat_w),
        field("natH", &T::nat_h),
        field("density", &T::density),
        field("api", &T::api),
    };
};

template <>
struct vokta::json::Record<vokta::cursor_link::AppHandshake> {
    using T = vokta::cursor_link::AppHandshake;
    static constexpr std::string_view name = "AppHandshake";
    static constexpr auto fields = std::tuple{
        field("appVersion", &T::app_version).with_default(),
        field("protocol", &T::protocol).with_default(),
        field("model", &T::model).with_default(),
        field("platform", &T::platform).with_default(),
        field("deviceKey", &T::device_key).with_default(),
        field("secret", &T::secret).with_default(),
        field("features", &T::features).with_default(),
    };
};
