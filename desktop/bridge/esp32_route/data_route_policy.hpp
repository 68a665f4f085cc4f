#pragma once
// Which way data for the phone app travels: over the LAN, or over the bridge board's USB serial
// link. One managed state, changed only by the user's connection choice and read by the device
// watcher; every change is numbered so listeners can tell stale work from current.
//
// Listeners are told after the policy's lock is released: the ESP32 data route joins its reader
// when it closes, and the reader's hooks into the cursor link may read the policy. Changes are
// still told one after the other, in the order they were made, under a lock of their own that
// no listener takes (the change lock before the policy lock, which is a leaf).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "desktop/bridge/app_link/data_route.hpp"

namespace vokta::esp32_route {

using app_link::DataRoute;
using app_link::route_word;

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

    // Applies the route; true when it changed (new generation, logged, listeners told). A
    // listener must not change the policy itself.
    bool set_intent(DataRoute route, const RouteListeners& listeners);

private:
    std::mutex change_mutex_;
    mutable std::mutex mutex_;
    RoutePolicy policy_;
};

}  // namespace vokta::esp32_route
