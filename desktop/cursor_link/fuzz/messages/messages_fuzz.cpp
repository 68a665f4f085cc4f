// Feeds arbitrary bytes as one cursor-link message. The first byte picks the carrier and the
// selected route (LAN from the linked phone, LAN from a stranger, the bridge with or without its
// flag; LAN or bridge route selected); the rest is the message. Checks what callers rely on: the
// words never hold a cutting blank, nothing from a route the gate refuses is answered, and every
// answer is a text of the protocol ("HI " with a JSON object, "OK", or a report's "DSACK"/"ACK").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"
#include "desktop/cursor_link/receive_loop.hpp"

namespace {

using namespace vokta::cursor_link;
using vokta::cursor_link::fuzzing::KeptSocket;

// Repeats a counter: pairing secrets need some bytes, not good ones.
class CountingRandom final : public vokta::platform::RandomSource {
public:
    vokta::platform::Result<void> fill(std::span<std::uint8_t> out) override {
        for (auto& byte : out) byte = next_++;
        return {};
    }

private:
    std::uint8_t next_ = 0;
};

const LanAddress linked_phone = LanAddress::v4({192, 168, 1, 30}, 50123);
const LanAddress stranger = LanAddress::v4({192, 168, 1, 31}, 50123);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const std::span<const std::uint8_t> message(data + 1, size - 1);
    const std::string_view raw(reinterpret_cast<const char*>(message.data()), message.size());

    const MessageWords words = split_message(raw);
    if (words.kind.find(' ') != std::string_view::npos || words.arg.find(' ') != std::string_view::npos) std::abort();

    CountingRandom random;
    LinkServices services;
    services.files.random = &random;
    CursorLink link(std::make_shared<CursorLinkState>(), std::move(services));
    const auto socket = std::make_shared<KeptSocket>();
    const bool bridge_route_active = (pick & 0x04) != 0;
    {
        auto fields = link.state().lock();
        fields->bridge_route_active = bridge_route_active;
        fields->pending_pairings.emplace("ABC234", link.now() + kPeerTimeout * 150);
        auto& peer = fields->peer.emplace();
        peer.reply_origin = LanOrigin{linked_phone, socket};
        peer.lan_clock = link.now();
    }
    vokta::cursor_link::fuzzing::SilentApp app;
    switch (pick & 0x03) {
        case 0:
        case 1: {
            DatagramHandler handler(link, socket);
            (void)handler.handle(app, message, (pick & 0x03) == 0 ? linked_phone : stranger);
            break;
        }
        default: {
            const std::string text = vokta::common::decode_utf8_lossy(raw);
            // No sender: the bridge's answers go nowhere.
            dispatch_message(link, vokta::common::trim(text), BridgeOrigin{nullptr, (pick & 0x03) == 2}, app);
            break;
        }
    }
    const bool lan = (pick & 0x03) < 2;
    const bool discovery = vokta::common::trim(vokta::common::decode_utf8_lossy(raw)).starts_with(kDiscoveryPrefix);
    if (lan && bridge_route_active && !socket->sent.empty()) std::abort();
    for (const std::string& answer : socket->sent) {
        if (discovery) std::abort();  // no data folder: no desktop id to answer with
        if (answer != "OK" && !answer.starts_with("HI {") && !answer.starts_with("DSACK ") &&
            !answer.starts_with("ACK ")) {
            std::abort();
        }
    }
    return 0;
}
