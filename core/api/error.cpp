#include "core/api/error.hpp"

#include <nlohmann/json.hpp>

namespace vokta::core::api {
namespace {

template <class T>
json::Value or_null(const std::optional<T>& value) {
    return value ? json::Value(*value) : json::Value(nullptr);
}

}  // namespace

bool operator==(const ApiError& a, const ApiError& b) {
    const bool same_details = a.details && b.details ? *a.details == *b.details
                                                     : a.details == nullptr && b.details == nullptr;
    return a.code == b.code && a.status == b.status && a.trace_id == b.trace_id && a.message == b.message &&
           same_details;
}

std::string to_string(const ApiError& error) {
    std::string text = "api error [" + error.code + "]";
    if (error.status) {
        text += " (status " + std::to_string(*error.status) + ")";
    }
    return text;
}

json::Value to_json(const ApiError& error) {
    json::Value out = json::Value::object();
    out["code"] = error.code;
    out["status"] = or_null(error.status);
    out["traceId"] = or_null(error.trace_id);
    out["developerMessage"] = or_null(error.message);
    if (error.details) {
        out["details"] = *error.details;
    }
    return out;
}

}  // namespace vokta::core::api
