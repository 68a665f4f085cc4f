#pragma once
// Sending bytes to an address the service handed out (a presigned storage upload): outside the
// API, so none of the API's headers, credentials or signatures go along.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/client.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api::client {

using UploadHeaders = std::vector<std::pair<std::string, std::string>>;

// One request of `method` to `url` (https, or http to a loopback host) on the client's agent,
// carrying `headers` in order and `body` in one piece with its length declared. It is a bulk
// transfer: held to the stall limit, not the whole-request limit. A status below 400 is success.
// Failures are "basemap_upload_failed": a transport failure with its text and no status, a
// refusal with its status and the answer's body, shortened, as message. Never retried.
ApiResult<void> presigned_upload(ApiClient& client, std::string_view method, std::string_view url,
                                 const UploadHeaders& headers, const std::string& body);

}  // namespace vokta::core::api::client
