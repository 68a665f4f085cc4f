#pragma once
// What the cursor link tells the web app: the link status, the phone's calibration and display
// reports, and image-transfer progress, with their JSON forms (members in the order declared;
// an absent optional member is left out, never written as null).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "desktop/cursor_link/identity_records.hpp"

namespace vokta::cursor_link {

inline constexpr const char* kLinkEvent = "vokta://cursor-link";
inline constexpr const char* kCalEvent = "vokta://cursor-link-cal";
inline constexpr const char* kBlobEvent = "vokta://usb-blob";
inline constexpr const char* kOfferEvent = "vokta://cursor-link-offer";
inline constexpr const char* kTrustEvent = "vokta://cursor-link-trust";

struct CursorLinkStatus {
    std::string phase;  // "connected", "incompatible" or "offline"
    std::optional<std::string> name;
    std::optional<std::string> device_key;
    std::optional<std::string> negotiation;
    std::optional<std::string> app_version;
    std::optional<std::uint32_t> app_protocol;
    std::optional<std::string> route;  // "lan" or "usbEsp32"
    std::optional<std::string> switch_reason;

    friend bool operator==(const CursorLinkStatus&, const CursorLinkStatus&) = default;
};

struct RotationRecord {
    std::uint16_t surface_rotation = 0;
    std::uint32_t w_px = 0;
    std::uint32_t h_px = 0;
};

// The display-state document goes on as the phone wrote it; read-only once made.
struct DisplayStateRecord {
    std::uint64_t topology_epoch = 0;
    std::shared_ptr<const std::string> text;
};

struct CalDevice {
    DeviceFingerprint fingerprint;
};

struct CalDisplayDirty {
    std::string reason;
};

// The display the raw test runs on, as every readiness and geometry report gives it.
struct RawTestDisplay {
    std::string session_id;
    std::string target;
    std::uint32_t w_px = 0;
    std::uint32_t h_px = 0;
    std::uint16_t rotation = 0;
    std::uint32_t cap_w = 0;
    std::uint32_t cap_h = 0;
    std::int32_t display_id = 0;
};

struct CalRawTestReady {
    RawTestDisplay display;
    std::string raw;
    std::uint32_t ready_seq = 0;
};

struct RawTestGeometry {
    RawTestDisplay display;
    std::array<double, 4> window_bounds{};  // left, top, right, bottom
    std::array<std::uint32_t, 2> real_metrics{};
    std::string selected_source;
    std::int32_t resource_orientation = 0;
    std::vector<std::string> degraded;
    std::string raw;
    std::uint32_t ready_seq = 0;
};

struct CalRawTestReady2 {
    RawTestGeometry geometry;
};

struct CalRawTestGeom {
    RawTestGeometry geometry;
};

struct CalRawTestError {
    std::string session_id;
    std::string code;
    std::string diagnostics;
    std::string raw;
};

struct CalRawTestHit {
    std::string session_id;
    std::string target;
    std::int32_t action_masked = 0;
    std::int32_t device_id = 0;
    std::uint32_t source = 0;
    std::int32_t tool_type = 0;
    std::uint32_t pointer_count = 0;
    double raw_x = 0;
    double raw_y = 0;
    double x = 0;
    double y = 0;
    std::uint64_t event_time_ms = 0;
    std::uint64_t down_time_ms = 0;
};

// One calibration or display report; its JSON form starts with "kind" naming the variant.
struct CalRecord {
    std::variant<CalDevice, RotationRecord, CalDisplayDirty, DisplayStateRecord, CalRawTestReady, CalRawTestReady2,
                 CalRawTestGeom, CalRawTestError, CalRawTestHit>
        report;
};

// "device", "rot", "displayDirty", ...
std::string_view cal_kind(const CalRecord& record);

struct BlobTransferProgress {
    std::string phase;  // "progress", "received" or "error"
    std::string kind;   // the route word, "esp32Usb" or "lan"
    std::uint32_t received = 0;
    std::uint32_t total = 0;
    std::optional<std::string> code;
};

// A pairing offer the desktop took back before it expired; `state` is "withdrawn".
struct OfferNotice {
    std::string token;
    std::string state;
    std::uint32_t failures = 0;
};

// A linked phone that could not be remembered; `state` is "saveFailed" and `error` the trust
// store's failure text (a code, ": " and the cause), which names no secret.
struct TrustNotice {
    std::string state;
    std::string error;
};

// The compact JSON texts of the payloads.
std::string payload_text(const CursorLinkStatus& status);
std::string payload_text(const OfferNotice& notice);
std::string payload_text(const TrustNotice& notice);
std::string payload_text(const CalRecord& record);
std::string payload_text(const BlobTransferProgress& progress);
// The command results read from the display cache: "null" when nothing was reported.
std::string payload_text(const std::optional<RotationRecord>& rotation);
std::string payload_text(const std::optional<DisplayStateRecord>& display_state);

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::OfferNotice> {
    using T = vokta::cursor_link::OfferNotice;
    static constexpr std::string_view name = "OfferNotice";
    static constexpr auto fields = std::tuple{
        field("token", &T::token),
        field("state", &T::state),
        field("failures", &T::failures),
    };
};

template <>
struct vokta::json::Record<vokta::cursor_link::TrustNotice> {
    using T = vokta::cursor_link::TrustNotice;
    static constexpr std::string_view name = "TrustNotice";
    static constexpr auto fields = std::tuple{
        field("state", &T::state),
        field("error", &T::error),
    };
};

template <>
struct vokta::json::Record<vokta::cursor_link::CursorLinkStatus> {
    using T = vokta::cursor_link::CursorLinkStatus;
    static constexpr std::string_view name = "CursorLinkStatus";
    static constexpr auto fields = std::tuple{
        field("phase", &T::phase),
        field("name", &T::name).skip_if_none(),
        field("deviceKey", &T::device_key).skip_if_none(),
        field("negotiation", &T::negotiation).skip_if_none(),
        field("appVersion", &T::app_version).skip_if_none(),
        field("appProtocol", &T::app_protocol).skip_if_none(),
        field("route", &T::route).skip_if_none(),
        field("switchReason", &T::switch_reason).skip_if_none(),
    };
};

template <>
struct vokta::json::Record<vokta::cursor_link::BlobTransferProgress> {
    using T = vokta::cursor_link::BlobTransferProgress;
    static constexpr std::string_view name = "BlobTransferProgress";
    static constexpr auto fields = std::tuple{
        field("phase", &T::phase),
        field("kind", &T::kind),
        field("received", &T::received),
        field("total", &T::total),
        field("code", &T::code).skip_if_none(),
    };
};

template <>
struct vokta::json::Record<vokta::cursor_link::RotationRecord> {
    using T = vokta::cursor_link::RotationRecord;
    static constexpr std::string_view name = "RotationRecord";
    static constexpr auto fields = std::tuple{
        field("surfaceRotation", &T::surface_rotation),
        field("wPx", &T::w_px),
        field("hPx", &T::h_px),
    };
};
