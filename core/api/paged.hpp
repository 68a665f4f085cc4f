#pragma once
// Reading a paged list whole. Includes the JSON codecs: for .cpp files only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/decode_json.hpp"
#include "core/api/request.hpp"
#include "core/api/response.hpp"

namespace vokta::core::api::client {

// The most pages one list may take; the service ends every list long before.
inline constexpr int kMaxPages = 1000;

// Pages 1, 2, ... until one whose "next" is absent or null, every element in order; the first
// error ends the list and nothing of it is returned.
template <class T>
ApiResult<std::vector<T>> fetch_all_pages(ApiClient& client, std::string_view language, AuthMode auth_mode,
                                          const Secret* credential, const std::function<std::string(int)>& page_path) {
    std::vector<T> collected;
    for (int page = 1; page <= kMaxPages; ++page) {
        auto body = send_request(client, "GET", page_path(page), {}, auth_mode, credential, false, language);
        if (!body) {
            return std::unexpected(std::move(body.error()));
        }
        auto decoded = decode_json<Paginated<T>>(*body);
        if (!decoded) {
            return std::unexpected(std::move(decoded.error()));
        }
        for (T& element : decoded->results) {
            collected.push_back(std::move(element));
        }
        if (!decoded->next) {
            return collected;
        }
    }
    ApiError error = client_error("invalid_response");
    error.message = "the list goes on past " + std::to_string(kMaxPages) + " pages";
    return std::unexpected(std::move(error));
}

}  // namespace vokta::core::api::client
