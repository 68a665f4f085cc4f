#pragma once
// Test support: what decoding a record from an answer text gives.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/api/decode_json.hpp"

namespace vokta::core::api::testing {

// "decoded", or the fault's text (which must come as "invalid_response").
template <class T>
std::string decode_outcome(std::string_view text) {
    const auto decoded = client::decode_json<T>(text);
    if (decoded) {
        return "decoded";
    }
    EXPECT_EQ(decoded.error().code, "invalid_response");
    return decoded.error().message.value_or("");
}

}  // namespace vokta::core::api::testing
