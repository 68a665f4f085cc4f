#pragma once
// The phone link's status as the web app asks for it: whether the phone is linked, over which
// route and with which handshake verdict; what the selected data route is doing; and the
// removal of the trusted phone.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json/record.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

// A phone heard within this long still counts as linked (exactly 6 s included).
inline constexpr std::chrono::seconds kLinkedWithin{6};
// A refused handshake is reported this long (exactly 900 s included).
inline constexpr std::chrono::seconds kVerdictKept{900};

struct DataLinkStatus {
    std::string policy;  // "esp32Usb" or "lan"
    std::string state;   // "connected", "handshaking", "connecting" or "waitingPrerequisite"
    std::uint64_t generation = 0;
    std::uint32_t attempt = 0;
    std::optional<std::string> reason;  // "bridge_unavailable" or "lan_unavailable"
    friend bool operator==(const DataLinkStatus&, const DataLinkStatus&) = default;
};

// Read under the state lock by the caller.
CursorLinkStatus link_status_at(const LinkFields& fields, Instant now);
DataLinkStatus data_link_status_of(const LinkFields& fields);

// Forgets the trusted phone: the trust store is saved without it first (its error text is
// returned and nothing else changes), then the link ends and "offline" is reported.
std::optional<std::string> unpair(CursorLink& link, AppHandle& app);

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::DataLinkStatus> {
    using T = vokta::cursor_link::DataLinkStatus;
    static constexpr std::string_view name = "DataLinkStatus";
    static constexpr auto fields = std::tuple{
        field("policy", &T::policy),
        field("state", &T::state),
        field("generation", &T::generation),
        field("attempt", &T::attempt),
        field("reason", &T::reason).skip_if_none(),
    };
};
