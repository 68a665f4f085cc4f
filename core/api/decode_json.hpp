#pragma once
// Decoding a success body into its record. Includes the JSON codecs: for .cpp files only.
#include <string_view>

#include "common/json/decode.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api::client {

// The whole body as T (strict JSON, nothing but white space after it); "invalid_response" with
// the reader's text and position otherwise.
template <class T>
ApiResult<T> decode_json(std::string_view body) {
    auto decoded = json::decode_text<T>(body);
    if (!decoded) {
        ApiError error = client_error("invalid_response");
        error.message = decoded.error().to_string();
        return std::unexpected(std::move(error));
    }
    return std::move(*decoded);
}

}  // namespace vokta::core::api::client
