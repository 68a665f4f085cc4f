#pragma once
// A cursor link whose state already holds a phone linked over the LAN and an open calibration
// session "s1", for the fuzzers that feed the linked phone's reports.
#include <memory>

#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"

namespace vokta::cursor_link::fuzzing {

inline const LanAddress linked_phone_address = LanAddress::v4({192, 168, 1, 30}, 50123);

struct LinkedLink {
    LinkedLink() {
        auto fields = link->state().lock();
        auto& peer = fields->peer.emplace();
        peer.reply_origin = LanOrigin{linked_phone_address, socket};
        peer.lan_clock = link->now();
        fields->cal_session = CalSession{"s1", {}, {}, 0};
    }

    MessageOrigin phone() const { return LanOrigin{linked_phone_address, socket}; }

    std::shared_ptr<KeptSocket> socket = std::make_shared<KeptSocket>();
    // Calibration log lines are dropped, so a run prints nothing per input.
    std::shared_ptr<CursorLink> link = std::make_shared<CursorLink>(std::make_shared<CursorLinkState>(), [] {
        LinkServices services;
        services.cal_log = [](std::string_view, std::string_view) {};
        services.raw_test.accept_arrival_report = [](std::string_view) { return false; };
        return services;
    }());
    SilentApp app;
};

}  // namespace vokta::cursor_link::fuzzing
