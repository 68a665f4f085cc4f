#pragma once
// Secret: what one cloud session needs to authorise and sign requests, and its stored form in
// the OS credential store.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::core::api {

struct Secret {
    std::string token;           // sent after the scheme word of "Authorization"
    std::string signing_secret;  // the request signature's key; never sent
    std::optional<std::string> sub_id;
    std::optional<std::string> expires_at;  // as the service wrote it; never compared with a clock

    friend bool operator==(const Secret&, const Secret&) = default;
};

// Compact JSON with the keys "token", "signing_secret", "sub_id", "expires_at" in this order,
// absent values as null.
std::string stored_form(const Secret& secret);

// Reads a stored form leniently (any key order, unknown keys ignored, null as absent); nothing
// when the text is not one such object. The reason is never logged: it could quote the secret.
std::optional<Secret> parse_stored_secret(std::string_view text);

}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::Secret> {
    using Secret = vokta::core::api::Secret;
    static constexpr std::string_view name = "Secret";
    static constexpr auto fields = std::tuple{
        vokta::json::field("token", &Secret::token),
        vokta::json::field("signing_secret", &Secret::signing_secret),
        vokta::json::field("sub_id", &Secret::sub_id),
        vokta::json::field("expires_at", &Secret::expires_at),
    };
};
