#include "testing/cloud_service/profile_store.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "testing/cloud_service/route_helpers.hpp"

namespace vokta::testing::cloud {
namespace {

using Json = nlohmann::ordered_json;

CloudAnswer not_found() { return json_answer(404, Json{{"error", {{"code", "not_found"}, {"traceId", "trace-p"}}}}); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The path's segments, each percent-decoded; the leading "/" gives no segment.
std::vector<std::string> segments(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string segment;
        for (std::size_t i = start; i < end; ++i) {
            if (path[i] == '%' && i + 2 < end && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
                segment += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
                i += 2;
            } else {
                segment += path[i];
            }
        }
        out.push_back(std::move(segment));
        start = end + 1;
    }
    return out;
}

// The value of query parameter `key`, if the target has it.
}  // namespace

void ProfileStore::add_profile(std::string detail_json) {
    const Json detail = Json::parse(detail_json);
    const std::lock_guard lock(mutex_);
    profiles_[detail.at("id").get<std::string>()] = std::move(detail_json);
}

void ProfileStore::add_template(std::string detail_json) {
    const Json detail = Json::parse(detail_json);
    const std::lock_guard lock(mutex_);
    const std::string slug = detail.at("slug").get<std::string>();
    if (!templates_.contains(slug)) template_order_.push_back(slug);
    templates_[slug] = std::move(detail_json);
}

void ProfileStore::add_share_code(std::string code_json) {
    const Json code = Json::parse(code_json);
    const std::lock_guard lock(mutex_);
    const std::string name = code.at("code").get<std::string>();
    if (!codes_.contains(name)) code_order_.push_back(name);
    codes_[name] = std::move(code_json);
}

void ProfileStore::set_template_page_size(std::size_t page_size) {
    const std::lock_guard lock(mutex_);
    template_page_size_ = page_size;
}

std::optional<std::string> ProfileStore::profile(std::string_view id) const {
    const std::lock_guard lock(mutex_);
    const auto found = profiles_.find(id);
    if (found == profiles_.end()) return std::nullopt;
    return found->second;
}

std::size_t ProfileStore::profile_count() const {
    const std::lock_guard lock(mutex_);
    return profiles_.size();
}

std::optional<std::string> ProfileStore::share_code(std::string_view code) const {
    const std::lock_guard lock(mutex_);
    const auto found = codes_.find(code);
    if (found == codes_.end()) return std::nullopt;
    return found->second;
}

std::optional<CloudAnswer> ProfileStore::serve(const SeenRequest& request) {
    const std::vector<std::string> parts = segments(request.path);
    const std::string& method = request.method;
    const std::lock_guard lock(mutex_);
    Json body = Json::object();
    if (!request.body.empty()) {
        body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded()) {
            return json_answer(400, Json{{"error", {{"code", "bad_json"}}}});
        }
    }
    // A new stored profile from a configuration, named `name`.
    const auto store_new = [&](const std::string& name, const Json& config) {
        const std::string id = "profile-" + std::to_string(next_id_++);
        Json detail = {{"id", id},
                       {"name", name},
                       {"currentVersion", 1},
                       {"configSchemaVersion", config.is_object() ? config.value("schemaVersion", "1.0") : "1.0"},
                       {"configData", config}};
        profiles_[id] = detail.dump();
        return json_answer(201, detail);
    };
    const std::size_t n = parts.size();

    if (n >= 1 && parts[0] == "profile-templates") {
        if (method == "GET" && n == 1) {
            const std::size_t page = std::stoul(query_value(request.target, "page").value_or("1"));
            Json results = Json::array();
            for (std::size_t i = (page - 1) * template_page_size_;
                 i < page * template_page_size_ && i < template_order_.size(); ++i) {
                Json summary = Json::parse(templates_[template_order_[i]]);
                for (const char* key : {"description", "configSchemaVersion", "previewConfigData", "assets"}) {
                    summary.erase(key);
                }
                results.push_back(std::move(summary));
            }
            const bool more = page * template_page_size_ < template_order_.size();
            return json_answer(200, Json{{"results", results},
                                         {"next", more ? Json("page=" + std::to_string(page + 1)) : Json(nullptr)}});
        }
        const auto found = n >= 2 ? templates_.find(parts[1]) : templates_.end();
        if (found == templates_.end()) return not_found();
        if (method == "GET" && n == 2) {
            return CloudAnswer{.status = 200, .headers = {{"Content-Type", "application/json"}}, .body = found->second};
        }
        if (method == "POST" && n == 3 && parts[2] == "import") {
            const Json stored = Json::parse(found->second);
            return store_new(body.value("name", ""), stored.value("previewConfigData", Json::object()));
        }
        return not_found();
    }
    if (n < 1 || parts[0] != "profiles") return std::nullopt;

    if (n >= 2 && parts[1] == "share-codes") {
        if (method == "GET" && n == 3 && (parts[2] == "mine" || parts[2] == "redeemed")) {
            Json list = Json::array();
            const bool mine = parts[2] == "mine";
            for (const std::string& code : mine ? code_order_ : redeemed_) {
                Json entry = Json::parse(codes_[code]);
                if (!mine) {
                    entry = Json{{"code", code},
                                 {"title", entry.value("title", "")},
                                 {"status", entry.value("status", "")},
                                 {"redeemCount", entry.value("redeemCount", Json(0))}};
                }
                list.push_back(std::move(entry));
            }
            return json_answer(200, list);
        }
        const auto found = n == 4 ? codes_.find(parts[2]) : codes_.end();
        if (method != "POST" || found == codes_.end()) return not_found();
        Json code = Json::parse(found->second);
        if (parts[3] == "redeem") {
            const auto source = profiles_.find(code.value("sourceProfileId", ""));
            if (source == profiles_.end() || code.value("status", "") != "active") {
                return json_answer(410, Json{{"error", {{"code", "share_code_inactive"}}}});
            }
            code["redeemCount"] = code.value("redeemCount", std::uint64_t{0}) + 1;
            found->second = code.dump();
            if (std::find(redeemed_.begin(), redeemed_.end(), parts[2]) == redeemed_.end()) {
                redeemed_.push_back(parts[2]);
            }
            const Json shared = Json::parse(source->second);
            return store_new(body.value("name", ""), shared.value("configData", Json::object()));
        }
        if (parts[3] == "revoke") {
            code["status"] = "revoked";
            found->second = code.dump();
            return CloudAnswer{.status = 200};
        }
        if (parts[3] == "refresh") {
            code["updatedAt"] = "2026-12-16T00:00:0" + std::to_string(next_id_++ % 10) + "Z";
            found->second = code.dump();
            return json_answer(200, code);
        }
        return not_found();
    }

    if (method == "POST" && n == 1) {
        return store_new(body.value("name", ""), body.value("configData", Json::object()));
    }
    const auto found = n >= 2 ? profiles_.find(parts[1]) : profiles_.end();
    if (n < 2) return std::nullopt;
    if (found == profiles_.end()) return not_found();
    Json detail = Json::parse(found->second);
    if (n == 2 && method == "GET") return json_answer(200, detail);
    if (n == 2 && method == "DELETE") {
        profiles_.erase(found);
        return CloudAnswer{.status = 200};
    }
    if (n == 2 && method == "PUT") {
        if (body.value("baseVersion", Json(0)) != detail.value("currentVersion", Json(0))) {
            return CloudAnswer{.status = 409};  // a bare status, as a proxy might send it
        }
        detail["currentVersion"] = detail.value("currentVersion", 0) + 1;
        for (const char* key : {"name", "channels", "configSchemaVersion", "configData"}) {
            if (body.contains(key)) detail[key] = body[key];
        }
        found->second = detail.dump();
        return json_answer(200, detail);
    }
    if (n == 3 && method == "POST" && parts[2] == "duplicate") {
        return store_new(detail.value("name", "") + " (copy)", detail.value("configData", Json::object()));
    }
    if (n == 3 && parts[2] == "share-codes") {
        if (method == "GET") {
            Json list = Json::array();
            for (const std::string& name : code_order_) {
                Json code = Json::parse(codes_[name]);
                if (code.value("sourceProfileId", "") == parts[1]) list.push_back(std::move(code));
            }
            return json_answer(200, list);
        }
        if (method == "POST") {
            const std::string name = "CODE" + std::to_string(next_id_++);
            Json code = {{"code", name},
                         {"codeGrouped", name.substr(0, 4) + "-" + name.substr(4)},
                         {"title", detail.value("name", "")},
                         {"sourceProfileId", parts[1]},
                         {"sourceProfileName", detail.value("name", "")},
                         {"status", "active"},
                         {"redeemCount", 0}};
            code_order_.push_back(name);
            codes_[name] = code.dump();
            return json_answer(201, code);
        }
    }
    return std::nullopt;
}

}  // namespace vokta::testing::cloud
