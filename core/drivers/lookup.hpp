#pragma once
// The cloud's answer to "which signed package fits this dossier": one request, its strictly
// read answer and the two outcomes the resolver acts on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include <nlohmann/json.hpp>  // a member holds a json::Value

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"

namespace vokta::core::drivers {

// The package the service offers.
struct DriverPackagePayload {
    std::string source{};
    std::string package_key{};
    std::optional<std::string> download_url{};
    std::optional<std::uint64_t> expires_in_seconds{};
    std::optional<std::string> expires_at{};
    json::Value manifest{};
    std::optional<std::string> inf_sha256{};
    std::optional<std::string> cat_sha256{};
    std::optional<std::string> package_sha256{};
    std::optional<std::string> signature_status{};
};

// The body of a successful lookup.
struct LookupWire {
    std::string status{};
    std::string package_key{};
    std::optional<DriverPackagePayload> driver_package{};
    std::optional<std::string> request_id{};
};

// A package is offered.
struct LookupReady {
    std::string package_key;  // the server's
    DriverPackagePayload payload;
};

// None is ready yet; `request_id` names the server's request for the e-mail subscription.
struct LookupPending {
    std::string package_key;  // the server's
    std::optional<std::string> request_id;
};

using DriverLookupOutcome = std::variant<LookupReady, LookupPending>;

namespace client {

// POSTs {"dossier": …} (keys sorted at every level) to "/driver-packages/lookup" with the
// current credential and `language`. The client's own error for a failed exchange.
api::ApiResult<DriverLookupOutcome> lookup_driver_package(api::ApiClient& client, const json::Value& dossier,
                                                          std::string_view language);

// The request body as sent.
std::string lookup_request_body(const json::Value& dossier);

// A success body read as the outcome: "invalid_response" when it is no LookupWire,
// "driver_lookup_malformed" for a hit without a package.
api::ApiResult<DriverLookupOutcome> read_lookup_answer(std::string_view body);

}  // namespace client
}  // namespace vokta::core::drivers

template <>
struct vokta::json::Record<vokta::core::drivers::DriverPackagePayload> {
    using T = vokta::core::drivers::DriverPackagePayload;
    static constexpr std::string_view name = "DriverPackagePayload";
    static constexpr auto fields = std::tuple{
        vokta::json::field("source", &T::source).with_default(),
        vokta::json::field("packageKey", &T::package_key).with_default(),
        vokta::json::field("downloadUrl", &T::download_url),
        vokta::json::field("expiresInSeconds", &T::expires_in_seconds),
        vokta::json::field("expiresAt", &T::expires_at),
        vokta::json::field("manifest", &T::manifest).with_default(),
        vokta::json::field("infSha256", &T::inf_sha256),
        vokta::json::field("catSha256", &T::cat_sha256),
        vokta::json::field("packageSha256", &T::package_sha256),
        vokta::json::field("signatureStatus", &T::signature_status),
    };
};

template <>
struct vokta::json::Record<vokta::core::drivers::LookupWire> {
    using T = vokta::core::drivers::LookupWire;
    static constexpr std::string_view name = "LookupWire";
    static constexpr auto fields = std::tuple{
        vokta::json::field("status", &T::status).with_default(),
        vokta::json::field("packageKey", &T::package_key).with_default(),
        vokta::json::field("driverPackage", &T::driver_package),
        vokta::json::field("requestId", &T::request_id),
    };
};
