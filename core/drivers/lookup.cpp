#include "core/drivers/lookup.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "core/api/request.hpp"
#include "core/api/session_state.hpp"

namespace vokta::core::drivers::client {

std::string lookup_request_body(const json::Value& dossier) {
    json::Value body = json::map_object({{"dossier", dossier}});
    json::sort_keys(body);
    return json::to_string(body);
}

api::ApiResult<DriverLookupOutcome> read_lookup_answer(std::string_view body) {
    auto wire = json::decode_text<LookupWire>(body);
    if (!wire) {
        api::ApiError error = api::client_error("invalid_response");
        error.message = wire.error().to_string();
        return std::unexpected(std::move(error));
    }
    if (wire->status != "hit") {
        return LookupPending{std::move(wire->package_key), std::move(wire->request_id)};
    }
    if (!wire->driver_package) {
        return std::unexpected(api::client_error("driver_lookup_malformed"));
    }
    return LookupReady{std::move(wire->package_key), std::move(*wire->driver_package)};
}

api::ApiResult<DriverLookupOutcome> lookup_driver_package(api::ApiClient& client, const json::Value& dossier,
                                                          std::string_view language) {
    const api::Credential credential = api::client::current_credential(client);
    auto answer = api::client::send_request(client, "POST", "/driver-packages/lookup", lookup_request_body(dossier),
                                            credential.mode, credential.secret ? &*credential.secret : nullptr, false,
                                            language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return read_lookup_answer(*answer);
}

}  // namespace vokta::core::drivers::client
