#pragma once
// The cloud service on loopback HTTP, for tests of the cloud client: sessions, accounts and a
// paged profile list held in memory, every request checked as the real service would check it
// (headers and their order, client info, authorisation, signatures), and answers that tests can
// script in its place: error envelopes, bare statuses, gzip, redirects, stalls, huge bodies.
// Serves on 127.0.0.1 at a port the system chooses, on one thread of its own, until destroyed.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vokta::testing {

namespace cloud {
class ProfileStore;
}
class BaseMapStore;
class DriverPackageStore;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct CloudAnswer {
    enum class Stall {
        none,
        before_head,  // nothing is sent until the client gives up
        after_head,   // the head and half the body, then nothing
        close,        // the request is read, then the connection closes without an answer
    };
    unsigned status = 200;
    HeaderList headers{};
    std::string body{};
    bool gzip = false;
    Stall stall = Stall::none;
    bool hold = false;  // kept back until release_held()
    bool own = false;   // the service's own answer instead of the fields above (but `hold`)
    // A slow line: the body goes out `trickle_bytes` at a time, one piece every `trickle_every`.
    std::size_t trickle_bytes = 0;
    std::chrono::milliseconds trickle_every{0};
};

struct SeenRequest {
    std::string method;
    std::string target;  // as sent, base path and query included
    std::string path;    // the endpoint path: without the base path and the query
    HeaderList headers;  // in the order sent
    std::string body;

    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    [[nodiscard]] bool is_signed() const { return header("X-Vokta-Signature").has_value(); }
    // The header names other than those libcurl adds on its own (Host, User-Agent,
    // Accept-Encoding, Content-Length).
    [[nodiscard]] std::vector<std::string> api_header_names() const;
};

class CloudService {
public:
    // `base_path` is the API's path under the origin.
    explicit CloudService(std::string base_path = "/api/v1");
    ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    [[nodiscard]] std::string origin() const;    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string base_url() const;  // origin and base path

    // The next request of `method` to the endpoint `path` (no query) gets `answer` instead of
    // the service's own; answers scripted for one endpoint go out in order.
    void script(std::string method, std::string path, CloudAnswer answer);
    // Lets the held answers go.
    void release_held();
    [[nodiscard]] std::size_t held_count() const;

    [[nodiscard]] std::vector<SeenRequest> requests() const;
    [[nodiscard]] std::vector<SeenRequest> requests_to(std::string_view path) const;
    // What the service found wrong in the API requests it received (those under the base
    // path), one text each.
    [[nodiscard]] std::vector<std::string> violations() const;

    // Accounts and sessions.
    void add_user(std::string username, std::string password, std::string email = {});
    void set_email_code(std::string email, std::string code);
    void add_anonymous_session(std::string token, std::string signing_secret, std::string identity_id);
    void add_user_session(std::string token, std::string signing_secret, std::string username);
    // Forgets a session token: its requests are answered 401 "invalid_token".
    void revoke(std::string_view token);
    [[nodiscard]] std::size_t anonymous_creations() const;
    [[nodiscard]] std::size_t live_user_sessions() const;

    // The body "/bootstrap" answers; its "requestSignatureRequiredFor" joins the templates this
    // service requires signatures for.
    void set_bootstrap(std::string body);
    // The profile list, served `page_size` elements a page whatever the client asks for.
    void set_profiles(std::vector<std::string> elements, std::size_t page_size);
    // Every profile page names a next one.
    void set_endless_profiles(bool endless);
    // The stored profiles, templates and share codes behind their endpoints.
    [[nodiscard]] cloud::ProfileStore& profile_store();
    // The base maps, upload sessions and the storage endpoint (cloud_service_basemaps.hpp).
    BaseMapStore& basemaps();
    // Lookup answers and package files (cloud_service_driver_packages.hpp).
    DriverPackageStore& driver_packages();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vokta::testing
