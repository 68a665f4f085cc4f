#include "driver-helper/envelope.hpp"

#include "common/build_info.hpp"
#include "common/json/decode.hpp"
#include "common/utf8.hpp"
#include "platform/host.hpp"

namespace vokta::driver_helper {
namespace {

template <class T>
struct Kind;
template <>
struct Kind<HelperStatus> {
    static constexpr std::string_view tag = "status";
};
template <>
struct Kind<InspectData> {
    static constexpr std::string_view tag = "inspect";
};
template <>
struct Kind<BindOutcome> {
    static constexpr std::string_view tag = "bind";
};
template <>
struct Kind<FirewallRepairOutcome> {
    static constexpr std::string_view tag = "firewall_repair";
};
template <>
struct Kind<FirewallCleanupOutcome> {
    static constexpr std::string_view tag = "firewall_cleanup";
};
template <>
struct Kind<RestoreData> {
    static constexpr std::string_view tag = "restore";
};
template <>
struct Kind<RecoveryPointsData> {
    static constexpr std::string_view tag = "recovery_points";
};
template <>
struct Kind<TempDriversData> {
    static constexpr std::string_view tag = "temp_drivers";
};
template <>
struct Kind<CleanupData> {
    static constexpr std::string_view tag = "cleanup";
};

json::Value encode_data(const HelperData& data) {
    return std::visit(
        [](const auto& variant) {
            using T = std::decay_t<decltype(variant)>;
            json::Value out = json::Value::object();
            out["kind"] = std::string(Kind<T>::tag);
            json::Value fields = json::encode(variant);
            for (auto& [key, value] : fields.items()) out[key] = std::move(value);
            return out;
        },
        data);
}

json::Value encode_error(const HelperError& error) {
    json::Value out = json::Value::object();
    out["code"] = error.code;
    out["message"] = error.message;
    if (error.details) out["details"] = *error.details;
    return out;
}

json::Value envelope_value(const HelperEnvelope& envelope) {
    json::Value out = json::Value::object();
    out["ok"] = envelope.outcome.has_value();
    if (envelope.outcome) {
        out["data"] = encode_data(*envelope.outcome);
    } else {
        out["error"] = encode_error(envelope.outcome.error());
    }
    out["helper_version"] = envelope.helper_version;
    out["platform"] = envelope.platform;
    if (envelope.trace_id) out["trace_id"] = *envelope.trace_id;
    return out;
}

// Compact text, or why it cannot be had: JSON text is UTF-8, so a string that is not is refused.
std::expected<std::string, std::string> encode_compact(const json::Value& value) {
    std::string text = json::to_string(value);
    if (!common::is_valid_utf8(text)) return std::unexpected("a string is not valid UTF-8");
    return text;
}

}  // namespace

HelperEnvelope make_envelope(HelperResult<HelperData> outcome) {
    return HelperEnvelope{std::move(outcome), std::string(common::kAppVersion),
                          std::string(platform::host_platform_name()), std::nullopt};
}

EncodedEnvelope encode_envelope(const HelperEnvelope& envelope) {
    auto encoded = encode_compact(envelope_value(envelope));
    if (encoded) return {std::move(*encoded), false};
    HelperEnvelope fallback = envelope;
    fallback.outcome = std::unexpected(HelperError{"internal", "encode failed: " + encoded.error()});
    fallback.trace_id.reset();
    auto fallback_text = encode_compact(envelope_value(fallback));
    return {fallback_text ? std::move(*fallback_text) : std::string(kMinimalEnvelope), true};
}

}  // namespace vokta::driver_helper
