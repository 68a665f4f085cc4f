#pragma once
// Reading the service's answers: error responses into ApiError, the test for a session the
// service no longer accepts, and the record of one page of a list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api {

// One page of a list answer; only whether "next" is a string matters.
template <class T>
struct Paginated {
    std::vector<T> results;
    std::optional<std::string> next;
};

namespace client {

// The service's error envelope when the body is one, else the code the status stands for with
// the body's first 200 bytes as message.
ApiError map_error_response(std::uint16_t status, std::string_view body);

// Whether the service no longer accepts the session the request carried.
bool is_session_invalid(const ApiError& error);

// At most 200 bytes, cut before a split UTF-8 character, and "…" when something was cut.
std::string shorten_body(std::string_view body);

}  // namespace client
}  // namespace vokta::core::api

template <class T>
struct vokta::json::Record<vokta::core::api::Paginated<T>> {
    using P = vokta::core::api::Paginated<T>;
    static constexpr std::string_view name = "Paginated";
    static constexpr auto fields = std::tuple{
        vokta::json::field("results", &P::results),
        vokta::json::field("next", &P::next),
    };
};
