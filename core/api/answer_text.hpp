#pragma once
// What one exchange's final answer means to an API caller.
#include <string>

#include "core/api/error.hpp"
#include "core/api/transport.hpp"

namespace vokta::core::api::client {

// A status below 400: the body as text (invalid UTF-8 replaced), or "invalid_response" when it
// could not be read whole. Otherwise the error the status and body stand for (it has a status).
ApiResult<std::string> answer_text(const transport::Response& response);

}  // namespace vokta::core::api::client
