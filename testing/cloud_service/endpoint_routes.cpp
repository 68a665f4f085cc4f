#include "testing/cloud_service/endpoint_routes.hpp"

#include <nlohmann/json.hpp>

#include "testing/cloud_service/route_helpers.hpp"

namespace vokta::testing::cloud {
namespace {

using Json = nlohmann::ordered_json;

CloudAnswer refusal(unsigned status, std::string_view code) {
    return json_answer(status, Json{{"error", {{"code", code}, {"traceId", "trace-2"}}}});
}

std::string text_of(const Json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::optional<CloudAnswer> EndpointRoutes::serve(const SeenRequest& request, Accounts accounts) {
    const std::string& path = request.path;
    const std::string& method = request.method;

    // Presigned storage: outside the API, bytes as they come.
    if (method == "PUT" && path.starts_with("/storage/")) {
        const auto found = uploads_.find(path);
        if (found == uploads_.end()) return CloudAnswer{.status = 403, .body = "AccessDenied"};
        if (request.body.size() != found->second.size) {
            return CloudAnswer{.status = 400, .body = "size differs from the session"};
        }
        stored_[found->second.object_key] = request.body;
        uploads_.erase(found);
        return CloudAnswer{.status = 200};
    }

    const bool ours = path.starts_with("/auth/email-code/") || path == "/auth/bind-email" ||
                      path.starts_with("/auth/password") || path == "/app-update" || path == "/client-version" ||
                      path == "/drivers/rejected-devices" || path == "/driver-packages/notify/subscribe" ||
                      path.starts_with("/feedback/logs");
    if (!ours) return std::nullopt;

    Json body = Json::object();
    if (!request.body.empty()) {
        body = Json::parse(request.body, nullptr, false);
        if (!body.is_object()) return refusal(400, "bad_json");
    }
    const auto authorization = request.header("Authorization");
    const auto token = authorization ? bearer_token(*authorization) : std::nullopt;
    const auto session = token ? accounts.sessions.find(*token) : accounts.sessions.end();
    User* user = session != accounts.sessions.end() && session->second.user ? &accounts.users[session->second.identity]
                                                                            : nullptr;

    if (method == "POST" && path == "/auth/email-code/send") {
        return json_answer(200, Json{{"codeId", "code-" + std::to_string(accounts.next_id++)}});
    }
    if (method == "POST" && path == "/auth/bind-email") {
        if (user == nullptr) return refusal(401, "not_authenticated");
        const std::string email = text_of(body, "email");
        const auto code = accounts.email_codes.find(email);
        if (code == accounts.email_codes.end() || code->second != text_of(body, "code")) {
            return refusal(400, "invalid_code");
        }
        user->email = email;
        return json_answer(200, Json::object());
    }
    if (method == "POST" && path == "/auth/password/set") {
        if (user == nullptr) return refusal(401, "not_authenticated");
        if (!user->password.empty()) return refusal(409, "password_already_set");
        user->password = text_of(body, "newPassword");
        return json_answer(200, Json::object());
    }
    if (method == "POST" && path == "/auth/password/change") {
        if (user == nullptr) return refusal(401, "not_authenticated");
        if (user->password != text_of(body, "oldPassword")) return refusal(400, "wrong_password");
        user->password = text_of(body, "newPassword");
        const std::string username = session->second.identity;
        accounts.sessions.erase(session);  // the old token ends with the change
        const std::size_t n = accounts.next_id++;
        const std::string new_token = "changed-token-" + std::to_string(n);
        const std::string secret = "changed-secret-" + std::to_string(n);
        accounts.sessions[new_token] = Session{secret, username, true};
        return json_answer(
            200,
            Json{{"token", new_token},
                 {"signingSecret", secret},
                 {"sessionId", "changed-session-" + std::to_string(n)},
                 {"expiresAt", "2027-02-01T00:00:00Z"},
                 {"user", {{"id", user->id}, {"username", username}, {"email", user->email}, {"hasPassword", true}}},
                 {"mergeStatus", {{"status", "nothing"}}}});
    }
    if (method == "POST" && path == "/auth/password-reset/request") {
        return json_answer(200, Json{{"sent", true}});
    }
    if (method == "POST" && path == "/auth/password-reset/confirm") {
        if (text_of(body, "token").empty()) return refusal(400, "invalid_reset_token");
        return json_answer(200, Json::object());
    }

    if (method == "GET" && path == "/app-update") return json_answer(200, Json{{"update", nullptr}});
    if (method == "GET" && path == "/client-version") {
        const std::string tag = query_value(request.target, "tag").value_or("");
        if (tag != "mobile") return json_answer(200, Json{{"version", nullptr}});
        return json_answer(200, Json{{"version",
                                      {{"versionName", "3.1.0"},
                                       {"versionCode", "310"},
                                       {"url", accounts.origin + "/downloads/mobile.apk"},
                                       {"md5", "0123456789abcdef0123456789abcdef"},
                                       {"size", "4096"},
                                       {"updateLog", "fixes"}}}});
    }

    if (method == "GET" && path == "/drivers/rejected-devices") {
        if (query_value(request.target, "since") == std::string(kRejectedRevision)) {
            return json_answer(200, Json{{"unchanged", true}});
        }
        return json_answer(
            200, Json{{"revision", kRejectedRevision},
                      {"updatedAt", "2026-12-01T00:00:00Z"},
                      {"entries",
                       Json::array({{{"vid", "046d"}, {"pid", "c52b"}, {"reason", "unstable"}, {"label", "Receiver"}},
                                    {{"vid", "1a86"}, {"pid", "7523"}, {"reason", "clone"}}})}});
    }
    if (method == "POST" && path == "/driver-packages/notify/subscribe") {
        if (text_of(body, "packageKey").empty()) return refusal(400, "validation_error");
        return json_answer(200, Json{{"status", "subscribed"}});
    }

    if (method == "POST" && path == "/feedback/logs/upload-sessions") {
        const std::size_t n = accounts.next_id++;
        const std::string storage_path = "/storage/feedback/" + std::to_string(n);
        const std::string key = "feedback/" + std::to_string(n) + "/" + text_of(body, "filename");
        const auto size = body.find("sizeBytes");
        if (size == body.end() || !size->is_number_unsigned()) {
            return refusal(400, "validation_error");
        }
        uploads_[storage_path] = PendingUpload{key, size->get<std::size_t>()};
        return json_answer(200, Json{{"upload",
                                      {{"method", "PUT"},
                                       {"url", accounts.origin + storage_path + "?X-Sig=abc"},
                                       {"headers", {{"Content-Type", "application/zip"}}}}},
                                     {"objectKey", key}});
    }
    if (method == "POST" && path == "/feedback/logs") {
        if (!stored_.contains(text_of(body, "objectKey"))) return refusal(400, "object_not_found");
        return json_answer(201, Json{{"id", next_log_id_++}});
    }
    return refusal(404, "not_found");
}

}  // namespace vokta::testing::cloud
