#pragma once
// ApiError: the error value of every cloud operation, passed on by the callers and handed to the
// web app as one JSON object.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "common/json/value.hpp"

namespace vokta::core::api {

struct ApiError {
    std::string code{};                  // snake_case, from the service or from the client
    std::optional<std::uint16_t> status{};  // HTTP status; absent for client-side failures
    std::optional<std::string> trace_id{};  // the service's trace id
    std::optional<std::string> message{};  // detail for developers
    std::shared_ptr<const json::Value> details{};  // the service's structured details; null: none

    friend bool operator==(const ApiError& a, const ApiError& b);
};

template <class T>
using ApiResult = std::expected<T, ApiError>;

// An error made by the client itself: a code and nothing else.
inline ApiError client_error(std::string code) { return ApiError{.code = std::move(code)}; }

// "api error [<code>]", followed by " (status <n>)" when there is a status.
std::string to_string(const ApiError& error);

// The web app's form: {"code", "status", "traceId", "developerMessage"} with null for what is
// absent, and "details" only when there are details.
json::Value to_json(const ApiError& error);

}  // namespace vokta::core::api
