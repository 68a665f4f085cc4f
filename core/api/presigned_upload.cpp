#include "core/api/presigned_upload.hpp"

#include "common/utf8.hpp"
#include "core/api/request.hpp"
#include "core/api/response.hpp"
#include "core/api/transport.hpp"
#include "core/api/config.hpp"

namespace vokta::core::api::client {
namespace {

ApiError upload_failed(std::string message) {
    ApiError error = client_error("basemap_upload_failed");
    error.message = std::move(message);
    return error;
}

}  // namespace

ApiResult<void> presigned_upload(ApiClient& client, std::string_view method, std::string_view url,
                                 const UploadHeaders& headers, const std::string& body) {
    if (const auto refusal = url_refusal(url)) {
        return std::unexpected(upload_failed("upload refused: " + std::string(*refusal)));
    }
    transport::Request request{
        .method = std::string(method),
        .url = std::string(url),
        .headers = {},
        .body = body,
        .body_limit = kMaxApiBody,
        .mode = transport::TransferMode::bulk,
    };
    for (const auto& [name, value] : headers) {
        request.headers.push_back({name, value});
    }
    auto outcome = transport::perform(client.agent(), request);
    if (!outcome) {
        return std::unexpected(upload_failed(std::move(outcome.error())));
    }
    if (outcome->status < 400) {
        return {};
    }
    ApiError error = upload_failed(
        shorten_body(outcome->read_error ? std::string() : common::decode_utf8_lossy(outcome->body)));
    error.status = static_cast<std::uint16_t>(outcome->status);
    return std::unexpected(std::move(error));
}

}  // namespace vokta::core::api::client
