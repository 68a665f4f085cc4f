#include "testing/cloud_service/cloud_service_basemaps.hpp"

#include <nlohmann/json.hpp>

#include "testing/cloud_service/route_helpers.hpp"
#include "testing/cloud_service/request_checks.hpp"

namespace vokta::testing {
namespace {

using Json = nlohmann::ordered_json;

CloudAnswer store_answer(unsigned status, const Json& body) {
    return CloudAnswer{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body.dump()};
}

CloudAnswer store_refusal(unsigned status, std::string_view code) {
    return store_answer(status, Json{{"error", {{"code", code}, {"traceId", "trace-b"}}}});
}

// "/a/b/c" split on "/", without the leading empty part.
std::vector<std::string> path_parts(std::string_view path) {
    std::vector<std::string> out;
    while (!path.empty()) {
        path.remove_prefix(1);
        const std::size_t slash = path.find('/');
        out.emplace_back(path.substr(0, slash));
        path.remove_prefix(std::min(path.size(), slash));
    }
    return out;
}

}  // namespace

void BaseMapStore::set_records(std::vector<std::string> records, std::size_t page_size) {
    const std::lock_guard lock(mutex_);
    records_ = std::move(records);
    page_size_ = page_size;
}

void BaseMapStore::set_descriptor_headers(std::map<std::string, std::string> headers) {
    const std::lock_guard lock(mutex_);
    descriptor_headers_ = std::move(headers);
}

std::vector<BaseMapStore::Upload> BaseMapStore::uploads() const {
    const std::lock_guard lock(mutex_);
    return uploads_;
}

std::optional<CloudAnswer> BaseMapStore::serve(const SeenRequest& request, std::string_view origin) {
    const std::lock_guard lock(mutex_);
    const std::vector<std::string> parts = path_parts(request.path);
    if (parts.empty()) return std::nullopt;
    if (parts[0] == "storage" && parts.size() == 3 && parts[1] == "uploads" && request.method == "PUT") {
        const std::size_t index = std::stoul(parts[2]);
        if (index >= uploads_.size()) return CloudAnswer{.status = 404};
        uploads_[index].stored_bytes = request.body;
        uploads_[index].put_content_type = request.header("Content-Type");
        if (uploads_[index].put_content_type != uploads_[index].content_type) {
            return CloudAnswer{.status = 400, .body = "content type differs from the session"};
        }
        return CloudAnswer{.status = 200};
    }
    if (parts[0] == "storage" && parts.size() == 3 && parts[1] == "images" && request.method == "GET") {
        const auto found = images_.find(parts[2]);
        if (found == images_.end()) return CloudAnswer{.status = 404};
        return CloudAnswer{.status = 200, .headers = {{"Content-Type", "image/jpeg"}}, .body = found->second};
    }
    if (parts[0] != "basemaps") return std::nullopt;
    Json body = Json::object();
    if (!request.body.empty()) body = Json::parse(request.body, nullptr, false);
    if (request.method == "GET" && parts.size() == 1) {
        const std::size_t page = std::stoul(cloud::query_value(request.target, "page").value_or(""));
        Json results = Json::array();
        for (std::size_t i = (page - 1) * page_size_; i < page * page_size_ && i < records_.size(); ++i) {
            results.push_back(Json::parse(records_[i]));
        }
        const bool more = page * page_size_ < records_.size();
        return store_answer(200, Json{{"results", results},
                                      {"next", more ? Json("page=" + std::to_string(page + 1)) : Json(nullptr)}});
    }
    if (request.method == "POST" && parts.size() == 2 && parts[1] == "upload-sessions") {
        const std::size_t index = uploads_.size();
        Upload upload{.session_id = "session " + std::to_string(index), .content_type = body.value("contentType", "")};
        uploads_.push_back(upload);
        return store_answer(
            200, Json{{"uploadSessionId", upload.session_id},
                      {"upload",
                       {{"method", "PUT"},
                        {"url", std::string(origin) + "/storage/uploads/" + std::to_string(index) + "?X-Signature=abc"},
                        {"headers", descriptor_headers_}}}});
    }
    if (request.method == "POST" && parts.size() == 4 && parts[1] == "upload-sessions" && parts[3] == "complete") {
        // The id arrives percent-encoded: "session%200".
        for (Upload& upload : uploads_) {
            std::string encoded = upload.session_id;
            if (const auto space = encoded.find(' '); space != std::string::npos) {
                encoded.replace(space, 1, "%20");
            }
            if (encoded != parts[2]) continue;
            if (body.value("actualSizeBytes", std::size_t{0}) != upload.stored_bytes.size() ||
                body.value("sha256", "") != cloud::sha256_hex(upload.stored_bytes)) {
                return store_refusal(400, "upload_mismatch");
            }
            upload.completed = true;
            const std::string id = "bm-" + std::to_string(images_.size() + 1);
            images_[id] = upload.stored_bytes;
            return store_answer(200, Json{{"id", id},
                                          {"contentType", upload.content_type},
                                          {"sizeBytes", upload.stored_bytes.size()},
                                          {"status", "ready"},
                                          {"thumbnailUrl", nullptr},
                                          {"downloadUrl", std::string(origin) + "/storage/images/" + id}});
        }
        return store_refusal(404, "upload_session_not_found");
    }
    if (request.method == "POST" && parts.size() == 3 && (parts[2] == "download-url" || parts[2] == "thumbnail-url")) {
        return store_answer(200, Json{{"url", std::string(origin) + "/storage/images/" + parts[1]},
                                      {"baseMapId", parts[1]},
                                      {"expiresInSeconds", 300}});
    }
    if (request.method == "DELETE" && parts.size() == 2) {
        const bool confirmed = cloud::query_value(request.target, "confirm") == "true";
        return store_answer(200, Json{{"deleted", confirmed}, {"referenceCount", confirmed ? 0 : 2}});
    }
    return std::nullopt;
}

}  // namespace vokta::testing
