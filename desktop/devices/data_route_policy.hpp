#pragma once
// Which way data for the phone app travels: over the LAN, or over the bridge board's USB serial
// link. One managed state, changed only by the user's connection choice and read by the device
// watcher; every change is numbered so listeners can tell stale work from current.
//
// Lock order: the policy's lock before the ESP32 data route's lock, and that before the cursor
// link's lock. Listeners are called with the policy's lock held and never take it themselves.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/json/record.hpp"

namespace vokta::devices {

enum class DataRoute : std::uint8_t { Lan, Esp32Usb };

// "lan" or "esp32Usb".
std::string_view route_word(DataRoute route) noexcept;

// The cursor link's side of a route change.
class RouteChangeObserver {
public:
    virtual ~RouteChangeObserver() = default;
    virtual void on_route_policy_changed(DataRoute route, std::uint64_t generation) = 0;
};

// The ESP32 data route's side of a route change.
class Esp32RouteControl {
public:
    virtual ~Esp32RouteControl() = default;
    // Makes the route's next open attempt due at once.
    virtual void retry_now() = 0;
    virtual void close() = 0;
};

// Whichever of the two exists; a null one is skipped.
struct RouteListeners {
    std::shared_ptr<RouteChangeObserver> cursor_link;
    std::shared_ptr<Esp32RouteControl> esp32_route;
};

struct RoutePolicy {
    DataRoute route = DataRoute::Lan;
    std::uint64_t generation = 0;
    friend bool operator==(const RoutePolicy&, const RoutePolicy&) = default;
};

class DataRoutePolicyState {
public:
    [[nodiscard]] RoutePolicy read() const;
    [[nodiscard]] DataRoute route() const { return read().route; }

    // Applies the route; true when it changed (new generation, logged, listeners told).
    bool set_intent(DataRoute route, const RouteListeners& listeners);

private:
    mutable std::mutex mutex_;
    RoutePolicy policy_;
};

}  // namespace vokta::devices

template <>
struct vokta::json::Enum<vokta::devices::DataRoute> {
    using E = vokta::devices::DataRoute;
    static constexpr std::pair<E, std::string_view> variants[] = {{E::Lan, "lan"}, {E::Esp32Usb, "esp32Usb"}};
};
