#include "core/basemaps/endpoints.hpp"

#include "common/log/log.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/paged.hpp"
#include "core/api/presigned_upload.hpp"
#include "core/api/request.hpp"
#include "core/api/session_state.hpp"
#include "core/basemaps/prepare.hpp"

// A base map's detail is read from an object only, never from an array by position.
template <>
struct vokta::json::Codec<vokta::core::basemaps::BaseMapDetail>
    : vokta::json::ObjectRecordCodec<vokta::core::basemaps::BaseMapDetail> {};

namespace vokta::core::basemaps {
namespace {

constexpr std::string_view kLogTarget = "vokta_core::api::basemaps";

using api::client::encode_component;
using api::client::encode_segment;

// One request with the credential taken once, decoded into `T`.
template <class T>
api::ApiResult<T> exchange(api::ApiClient& client, const api::Credential& credential, std::string_view language,
                           std::string_view method, const std::string& path, std::string_view body = {}) {
    const api::Secret* secret = credential.secret ? &*credential.secret : nullptr;
    auto answer = api::client::send_request(client, method, path, body, credential.mode, secret, false, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return api::client::decode_json<T>(*answer);
}

template <class T>
api::ApiResult<T> one_request(api::ApiClient& client, std::string_view language, std::string_view method,
                              const std::string& path) {
    return exchange<T>(client, api::client::current_credential(client), language, method, path);
}

std::string names_of(const api::client::UploadHeaders& headers) {
    std::string out;
    for (const auto& [name, value] : headers) {
        out += out.empty() ? name : "," + name;
    }
    return out;
}

}  // namespace

api::ApiResult<std::vector<BaseMap>> list_basemaps(api::ApiClient& client, std::string_view language, bool inbox,
                                                   std::optional<std::string_view> source) {
    const api::Credential credential = api::client::current_credential(client);
    std::string filters;
    if (inbox) {
        filters += "&inbox=true";
    }
    if (source) {
        filters += "&source=" + encode_component(*source);
    }
    const api::Secret* secret = credential.secret ? &*credential.secret : nullptr;
    return api::client::fetch_all_pages<BaseMap>(client, language, credential.mode, secret, [&filters](int page) {
        return "/basemaps?pageSize=100&page=" + std::to_string(page) + filters;
    });
}

api::ApiResult<DeleteResult> delete_basemap(api::ApiClient& client, std::string_view language,
                                            std::string_view base_map_id, bool confirm) {
    const std::string path = "/basemaps/" + encode_segment(base_map_id) + (confirm ? "?confirm=true" : "");
    return one_request<DeleteResult>(client, language, "DELETE", path);
}

api::ApiResult<PresignedUrl> basemap_download_url(api::ApiClient& client, std::string_view language,
                                                  std::string_view base_map_id) {
    return one_request<PresignedUrl>(client, language, "POST",
                                     "/basemaps/" + encode_segment(base_map_id) + "/download-url");
}

api::ApiResult<PresignedUrl> basemap_thumbnail_url(api::ApiClient& client, std::string_view language,
                                                   std::string_view base_map_id) {
    return one_request<PresignedUrl>(client, language, "POST",
                                     "/basemaps/" + encode_segment(base_map_id) + "/thumbnail-url");
}

api::ApiResult<BaseMapDetail> upload_basemap(api::ApiClient& client, std::string_view language,
                                             const std::string& bytes, std::string_view original_filename,
                                             std::string_view source) {
    const BaseMapSource label = read_source(source);
    auto prepared = prepare_upload(bytes, original_filename, label);
    if (!prepared) {
        return std::unexpected(std::move(prepared.error()));
    }
    const api::Credential credential = api::client::current_credential(client);
    auto session = exchange<UploadSession>(client, credential, language, "POST", "/basemaps/upload-sessions",
                                           upload_session_body(*prepared, label));
    if (!session) {
        return std::unexpected(std::move(session.error()));
    }
    const api::client::UploadHeaders headers = upload_headers(session->upload.headers, prepared->content_type);
    if (auto sent = api::client::presigned_upload(client, session->upload.method, session->upload.url, headers,
                                                  prepared->bytes);
        !sent) {
        const api::ApiError& error = sent.error();
        VOKTA_LOG_WARN(kLogTarget, "base map presigned upload failed", {"method", session->upload.method},
                       {"header_names", names_of(headers)},
                       {"status", error.status ? std::to_string(*error.status) : std::string()}, {"code", error.code},
                       {"message", error.message.value_or("")});
        return std::unexpected(sent.error());
    }
    return exchange<BaseMapDetail>(client, credential, language, "POST",
                                   "/basemaps/upload-sessions/" + encode_segment(session->upload_session_id) +
                                       "/complete",
                                   complete_upload_body(*prepared));
}

}  // namespace vokta::core::basemaps
