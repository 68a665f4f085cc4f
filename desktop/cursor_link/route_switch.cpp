#include "desktop/cursor_link/route_switch.hpp"

#include <mutex>
#include <vector>

#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/link_status.hpp"

namespace vokta::cursor_link {

void on_route_policy_changed(CursorLinkState& state, AppHandle& app, bool bridge_route, std::uint64_t generation) {
    // The old route's sender is let go after every lock.
    std::optional<BridgeLink> dropped;
    {
        // Held to the end of the hide, so the stream sends nothing on the old route meanwhile
        // and two switches never interleave.
        const std::scoped_lock send(state.send_lock);
        std::optional<MessageOrigin> target;
        std::vector<cursor_stream::CursorPacket> packets;
        {
            auto fields = state.lock();
            if (fields->bridge_route_active == bridge_route && fields->route_generation == generation) {
                return;
            }
            target = live_target(*fields);
            if (target) {
                const std::size_t count = is_bridge(*target) ? cursor_stream::kBridgeHidePackets
                                                             : cursor_stream::kLanHidePackets;
                for (std::size_t i = 0; i < count; ++i) {
                    packets.push_back(cursor_stream::build_packet(cursor_stream::kFlagsHidden, take_cursor_seq(*fields),
                                                                  fields->last_cursor_x, fields->last_cursor_y));
                }
            }
            fields->bridge_route_active = bridge_route;
            fields->route_generation = generation;
            if (!bridge_route) {
                dropped = std::exchange(fields->bridge_link, std::nullopt);
            }
        }
        if (!packets.empty()) {
            auto& census = serial_diag::cursor_census();
            census.generated.fetch_add(packets.size(), std::memory_order_relaxed);
            census.edge_hide.fetch_add(packets.size(), std::memory_order_relaxed);
            if (is_bridge(*target)) {
                const cursor_stream::StreamMark stream = cursor_stream::stream_mark(state);
                // A hide that cannot be handed to its thread is dropped.
                (void)state.threads.spawn("vokta-cursor-hide", [&state, route = *target, packets, stream] {
                    cursor_stream::hide_burst(state, route, packets, cursor_stream::kBridgeHideSpacing, stream);
                });
            } else {
                for (const auto& packet : packets) {
                    (void)cursor_stream::send_on_route(*target, packet, false, cursor_stream::now_us(state));
                }
            }
        }
    }
    go_offline(state, app, SwitchReason::None);
    state.wake_stream();
}

}  // namespace vokta::cursor_link
