#pragma once
// The helper's one answer per run: ok, then the data (tagged by "kind") or the error, the
// helper's version and platform, and the caller's trace id when one was given.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "driver-helper/bind.hpp"
#include "driver-helper/cleanup.hpp"
#include "driver-helper/device_interface.hpp"
#include "driver-helper/driver_store.hpp"
#include "driver-helper/firewall_outcome.hpp"
#include "driver-helper/helper_error.hpp"
#include "driver-helper/recovery_points.hpp"

namespace vokta::driver_helper {

struct HelperStatus {
    bool elevated = false;
    std::optional<bool> test_signing;
    std::uint32_t protocol_version = 0;
    std::vector<std::string> capabilities;
};

struct InspectData {
    std::vector<DeviceInterface> interfaces;
};

using HelperData = std::variant<HelperStatus, InspectData, BindOutcome, FirewallRepairOutcome, FirewallCleanupOutcome,
                                RestoreData, RecoveryPointsData, TempDriversData, CleanupData>;

struct HelperEnvelope {
    HelperResult<HelperData> outcome;
    std::string helper_version;
    std::string platform;
    std::optional<std::string> trace_id;
};

// An envelope of this build (its version and platform) around the outcome, without a trace id.
HelperEnvelope make_envelope(HelperResult<HelperData> outcome);

// The envelope's compact JSON text; when it cannot be encoded (text that is not UTF-8), the
// fallback envelope of an "internal" error, and failing that a fixed minimal text.
struct EncodedEnvelope {
    std::string text;
    bool fallback = false;
};
EncodedEnvelope encode_envelope(const HelperEnvelope& envelope);

inline constexpr std::string_view kMinimalEnvelope = R"({"ok":false,"error":{"code":"internal"}})";

}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::HelperStatus> {
    using T = vokta::driver_helper::HelperStatus;
    static constexpr std::string_view name = "HelperStatus";
    static constexpr auto fields = std::tuple{
        field("elevated", &T::elevated),
        field("test_signing", &T::test_signing),
        field("protocol_version", &T::protocol_version),
        field("capabilities", &T::capabilities),
    };
};

template <>
struct vokta::json::Record<vokta::driver_helper::InspectData> {
    using T = vokta::driver_helper::InspectData;
    static constexpr std::string_view name = "InspectData";
    static constexpr auto fields = std::tuple{field("interfaces", &T::interfaces)};
};
