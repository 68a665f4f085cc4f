// Feeds arbitrary bytes as the text after the discovery prefix, and checks what the answer
// relies on: a parsed request has a proof of 64 lowercase hex digits, and a desktop without an
// id (no data folder) never answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/cursor_link/discovery.hpp"
#include "desktop/cursor_link/fuzz/silent_app.hpp"

namespace {

using namespace vokta::cursor_link;
using vokta::cursor_link::fuzzing::KeptSocket;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = parse_discovery_request(text);
    // No data folder: no desktop id, so nothing may be answered whatever the request says.
    CursorLink link(std::make_shared<CursorLinkState>(), {});
    {
        auto fields = link.state().lock();
        fields->cursor_port = 8422;
        fields->upload_port = 8421;
    }
    KeptSocket socket;
    answer_discovery(link, text, LanAddress::v4({127, 0, 0, 1}, 40000), socket);
    if (!socket.sent.empty()) std::abort();
    if (request) {
        const std::string proof = discovery_proof("k", request->desktop_id, 8422, 8421, request->nonce);
        if (proof.size() != 64 || proof.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
    }
    return 0;
}
