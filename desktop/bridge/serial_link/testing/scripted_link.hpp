#pragma once
// A bridge link whose writer writes to a scripted port and which runs no reader: the test plays
// the bridge by setting its answers in the link's state.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/testing/scripted_port.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_link::testing {

class ScriptedLink {
public:
    ScriptedLink() { port->observe(*link->writer); }

    // Changes the bridge's answers under the link's peer lock.
    void answer(const std::function<void(serial_link::BridgePeerStatus&)>& change) const {
        const std::scoped_lock lock(link->state->peer_mutex);
        change(link->state->peer);
    }
    // The bridge on the iOS profile with the phone connected, in session `epoch`.
    void ios_session(std::uint64_t epoch) const {
        answer([&](serial_link::BridgePeerStatus& peer) {
            peer.fw_proto = 5;
            peer.session_epoch = epoch;
            peer.hid_connected = serial_link::HidConnected::yes;
            peer.ios_profile = serial_link::IosProfile::ios;
        });
    }
    // Puts one write at the port's gate, so that what is sent next waits behind it.
    [[nodiscard]] bool hold_port() const {
        return hold_port_with_write(*port, *link->writer, serial_link::WriteClass::hid);
    }

    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point{} + std::chrono::hours(1)};
    std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
    std::shared_ptr<serial_link::SerialLink> link = std::make_shared<serial_link::SerialLink>(
        "scripted", environment_on(clock), port);

private:
    static serial_link::LinkEnvironment environment_on(const vokta::testing::FakeMonotonicClock& clock) {
        serial_link::LinkEnvironment environment;
        environment.clock = &clock;
        return environment;
    }
};

}  // namespace vokta::serial_link::testing
