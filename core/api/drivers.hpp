#pragma once
// The driver side of the service: the list of USB devices it rejects, and the request to be
// told by e-mail when a driver package it does not offer yet becomes available.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api {

struct RejectedDeviceEntryPayload {
    std::string vid{};  // as the service writes it
    std::string pid{};
    std::string reason{};
    std::optional<std::string> label{};
    friend bool operator==(const RejectedDeviceEntryPayload&, const RejectedDeviceEntryPayload&) = default;
};

struct FetchedRejectedList {
    std::string revision{};  // sent back on the next fetch
    std::string updated_at{};
    std::vector<RejectedDeviceEntryPayload> entries{};  // in the service's order
    friend bool operator==(const FetchedRejectedList&, const FetchedRejectedList&) = default;
};

// The list has not changed since the revision the fetch sent.
struct RejectedListUnchanged {
    friend bool operator==(const RejectedListUnchanged&, const RejectedListUnchanged&) = default;
};

using RejectedFetch = std::variant<RejectedListUnchanged, FetchedRejectedList>;

namespace client {

// A plain GET with "Accept" as its only header of its own: no language, client info, session or
// signature, whoever is signed in. `revision` is sent back only when it is one (16 hex digits).
ApiResult<RejectedFetch> fetch_rejected_devices(ApiClient& client, std::string_view revision);

// The fetch path: with "?since=" and the trimmed revision when that is 16 ASCII hex digits,
// else without a query.
std::string rejected_devices_path(std::string_view revision);

// With the current session, if any; the texts go out as given. The answer's status text.
ApiResult<std::string> subscribe_driver_notification(ApiClient& client, std::string_view package_key,
                                                     std::string_view request_id, std::string_view email,
                                                     std::string_view language, std::string_view device_label);

}  // namespace client
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::RejectedDeviceEntryPayload> {
    using T = vokta::core::api::RejectedDeviceEntryPayload;
    static constexpr std::string_view name = "RejectedDeviceEntryPayload";
    static constexpr auto fields = std::tuple{
        vokta::json::field("vid", &T::vid),
        vokta::json::field("pid", &T::pid),
        vokta::json::field("reason", &T::reason),
        vokta::json::field("label", &T::label).skip_if_none(),  // written only when present
    };
};
