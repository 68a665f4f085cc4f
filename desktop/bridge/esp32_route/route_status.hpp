#pragma once
// The bridge data route as the web app sees it: open or not, which attempt, when the next one is
// due and why the last one failed, or that the board's firmware is too old for it.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::esp32_route {

inline constexpr std::string_view reader_closed = "esp32_reader_closed";
inline constexpr std::string_view applink_arm_failed = "esp32_applink_arm_failed";

struct Esp32RouteStatus {
    bool open = false;
    std::uint64_t generation = 0;
    std::uint32_t attempt = 0;
    std::optional<std::uint64_t> next_retry_at;  // Unix milliseconds
    std::optional<std::string> port;
    bool firmware_too_old = false;
    std::optional<std::uint32_t> fw_proto;
    bool peer_absent = false;
    std::optional<std::string> error;
    friend bool operator==(const Esp32RouteStatus&, const Esp32RouteStatus&) = default;
};

}  // namespace vokta::esp32_route

template <>
struct vokta::json::Record<vokta::esp32_route::Esp32RouteStatus> {
    using T = vokta::esp32_route::Esp32RouteStatus;
    static constexpr std::string_view name = "Esp32RouteStatus";
    static constexpr auto fields = std::tuple{
        field("open", &T::open),
        field("generation", &T::generation),
        field("attempt", &T::attempt),
        field("nextRetryAt", &T::next_retry_at).skip_if_none(),
        field("port", &T::port).skip_if_none(),
        field("firmwareTooOld", &T::firmware_too_old),
        field("fwProto", &T::fw_proto).skip_if_none(),
        field("peerAbsent", &T::peer_absent),
        field("error", &T::error).skip_if_none(),
    };
};
