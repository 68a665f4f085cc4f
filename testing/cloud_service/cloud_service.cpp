#include "testing/cloud_service/cloud_service.hpp"

#include <zlib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/thread_name.hpp"
#include "testing/cloud_service/profile_store.hpp"
#include "testing/cloud_service/accounts.hpp"
#include "testing/cloud_service/endpoint_routes.hpp"
#include "testing/cloud_service/cloud_service_basemaps.hpp"
#include "testing/cloud_service/cloud_service_driver_packages.hpp"
#include "testing/cloud_service/request_checks.hpp"
#include "testing/cloud_service/route_helpers.hpp"

namespace vokta::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using cloud::json_answer;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string gzip(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

CloudAnswer error_answer(unsigned status, std::string_view code) {
    return json_answer(status, Json{{"error", {{"code", code}, {"traceId", "trace-1"}}}});
}

}  // namespace

using cloud::Session;
using cloud::User;

std::optional<std::string> SeenRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::vector<std::string> SeenRequest::api_header_names() const {
    std::vector<std::string> names;
    for (const auto& [key, value] : headers) {
        bool own = false;
        for (const std::string_view added : {"Host", "User-Agent", "Accept-Encoding", "Content-Length"}) {
            own = own || same_name(key, added);
        }
        if (!own) names.push_back(key);
    }
    return names;
}

struct CloudService::Impl {
    explicit Impl(std::string path) : base_path(std::move(path)) {}

    // Everything below the io objects is guarded by `mutex`; the io objects are used on the
    // service's thread only (and before it starts).
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
    unsigned short port = 0;
    const std::string base_path;

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::deque<CloudAnswer>> scripted;
    std::vector<SeenRequest> seen;
    std::vector<std::string> faults;
    cloud::Sessions sessions;
    cloud::Users users;
    std::map<std::string, std::string> email_codes;
    std::vector<std::string> signed_templates = cloud::default_signed_templates();
    std::string bootstrap_body = R"({"api":{},"security":{}})";
    std::vector<std::string> profiles;
    std::size_t page_size = 100;
    bool endless = false;
    std::size_t anonymous_created = 0;
    std::size_t next_id = 1;
    std::vector<std::function<void()>> held;
    cloud::ProfileStore profile_store;
    cloud::EndpointRoutes endpoints;
    BaseMapStore basemaps;
    DriverPackageStore driver_packages;

    class Connection;
    void accept();

    // Serves one request (with `mutex` held).
    CloudAnswer serve(const SeenRequest& request);
    CloudAnswer serve_default(const SeenRequest& request);
    CloudAnswer issue_login(const std::string& username, const Json& body);
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::optional<std::string> token_of(const SeenRequest& request) const {
        const auto authorization = request.header("Authorization");
        return authorization ? cloud::bearer_token(*authorization) : std::nullopt;
    }
};

class CloudService::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl* owner, tcp::socket socket) : owner_(owner), socket_(std::move(socket)) {}

    void read() {
        parser_.emplace();
        parser_->body_limit(64 * 1024 * 1024);
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) self->handle();
        });
    }

private:
    void handle() {
        const auto& message = parser_->get();
        SeenRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();
        std::string_view rest = request.target;
        if (rest.starts_with(owner_->base_path)) rest.remove_prefix(owner_->base_path.size());
        request.path = std::string(rest.substr(0, rest.find('?')));
        keep_alive_ = message.keep_alive();

        CloudAnswer answer;
        {
            const std::lock_guard lock(owner_->mutex);
            answer = owner_->serve(request);
        }
        if (answer.hold) {
            const std::lock_guard lock(owner_->mutex);
            owner_->held.push_back([self = shared_from_this(), answer]() mutable {
                answer.hold = false;
                self->answer(std::move(answer));
            });
            return;
        }
        this->answer(std::move(answer));
    }

    void answer(CloudAnswer answer) {
        if (answer.stall == CloudAnswer::Stall::before_head) {
            stall();
            return;
        }
        if (answer.stall == CloudAnswer::Stall::close) {
            beast::error_code ignored;
            socket_.shutdown(tcp::socket::shutdown_both, ignored);
            socket_.close(ignored);
            return;
        }
        response_ = std::make_shared<http::response<http::string_body>>();
        response_->version(11);
        response_->result(answer.status);
        for (const auto& [name, value] : answer.headers) response_->set(name, value);
        response_->body() = answer.gzip ? gzip(answer.body) : std::move(answer.body);
        if (answer.gzip) response_->set(http::field::content_encoding, "gzip");
        response_->keep_alive(keep_alive_);
        response_->prepare_payload();
        if (answer.trickle_bytes > 0) {
            std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " OK\r\n";
            head += "Content-Length: " + std::to_string(response_->body().size()) + "\r\n\r\n";
            raw_ = std::move(head);
            trickle(answer.trickle_bytes, answer.trickle_every);
            return;
        }
        if (answer.stall == CloudAnswer::Stall::after_head) {
            std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " OK\r\n";
            head += "Content-Length: " + std::to_string(response_->body().size()) + "\r\n\r\n";
            head += response_->body().substr(0, response_->body().size() / 2);
            raw_ = std::move(head);
            asio::async_write(socket_, asio::buffer(raw_),
                              [self = shared_from_this()](beast::error_code, std::size_t) { self->stall(); });
            return;
        }
        http::async_write(socket_, *response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error && self->keep_alive_) self->read();
        });
    }

    // Writes the pending head, then the body piece by piece with a pause between pieces.
    void trickle(std::size_t piece, std::chrono::milliseconds every) {
        asio::async_write(socket_, asio::buffer(raw_),
                          [self = shared_from_this(), piece, every](beast::error_code error, std::size_t) {
                              if (!error) self->trickle_body(piece, every, 0);
                          });
    }

    void trickle_body(std::size_t piece, std::chrono::milliseconds every, std::size_t sent) {
        const std::string& body = response_->body();
        const std::size_t size = std::min(piece, body.size() - sent);
        asio::async_write(socket_, asio::buffer(body.data() + sent, size),
                          [self = shared_from_this(), piece, every, done = sent + size](beast::error_code error,
                                                                                        std::size_t) {
                              if (error) return;
                              if (done >= self->response_->body().size()) {
                                  if (self->keep_alive_) self->read();
                                  return;
                              }
                              self->timer_.expires_after(every);
                              self->timer_.async_wait([self, piece, every, done](beast::error_code waited) {
                                  if (!waited) self->trickle_body(piece, every, done);
                              });
                          });
    }

    // Waits for the client to give up (its read ends) or the service to stop.
    void stall() {
        socket_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) self->stall();
        });
    }

    Impl* owner_;  // outlives every connection: they live in its io_context
    tcp::socket socket_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<http::response<http::string_body>> response_;
    std::string raw_;
    std::array<char, 512> sink_{};
    asio::steady_timer timer_{socket_.get_executor()};
    bool keep_alive_ = true;
};

void CloudService::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error) return;
        std::make_shared<Connection>(this, std::move(socket))->read();
        accept();
    });
}

CloudAnswer CloudService::Impl::serve(const SeenRequest& request) {
    seen.push_back(request);
    cloud::CheckContext context{
        .base_path = base_path,
        .signed_templates = signed_templates,
        .secret_for = [this](std::string_view token) -> std::optional<std::string> {
            const auto found = sessions.find(token);
            if (found == sessions.end()) return std::nullopt;
            return found->second.signing_secret;
        },
    };
    for (auto& fault : cloud::check_request(request, context)) faults.push_back(std::move(fault));
    if (auto found = scripted.find({request.method, request.path}); found != scripted.end() && !found->second.empty()) {
        CloudAnswer answer = std::move(found->second.front());
        found->second.pop_front();
        if (answer.own) {
            CloudAnswer own = serve_default(request);
            own.hold = answer.hold;
            return own;
        }
        return answer;
    }
    return serve_default(request);
}

CloudAnswer CloudService::Impl::issue_login(const std::string& username, const Json& body) {
    const std::string token = "user-token-" + std::to_string(next_id);
    const std::string secret = "user-secret-" + std::to_string(next_id);
    const std::string session_id = "user-session-" + std::to_string(next_id++);
    sessions[token] = Session{secret, username, true};
    const std::string anonymous = body.value("anonymousToken", "");
    const bool merged = sessions.contains(anonymous) && !sessions[anonymous].user;
    const User& user = users[username];
    return json_answer(
        200,
        Json{
            {"token", token},
            {"signingSecret", secret},
            {"sessionId", session_id},
            {"clientType", "desktop"},
            {"expiresAt", "2027-01-01T00:00:00Z"},
            {"user",
             {{"id", user.id}, {"username", username}, {"email", user.email}, {"hasPassword", !user.password.empty()}}},
            {"mergeStatus",
             {{"status", merged ? "merged" : "nothing"},
              {"mergedProfiles", 0},
              {"mergedBasemaps", 0},
              {"mergedMobileTokens", 0}}}});
}

CloudAnswer CloudService::Impl::serve_default(const SeenRequest& request) {
    const auto token = token_of(request);
    const auto session = token ? sessions.find(*token) : sessions.end();
    const bool known = session != sessions.end();
    if (token && !known) return error_answer(401, "invalid_token");
    if (auto answer = basemaps.serve(request, "http://127.0.0.1:" + std::to_string(port))) {
        return std::move(*answer);
    }
    if (auto answer = driver_packages.serve(request)) return std::move(*answer);
    if (auto answer = endpoints.serve(request, {sessions, users, email_codes, next_id, origin()})) {
        return std::move(*answer);
    }
    Json body = Json::object();
    if (!request.body.empty()) {
        try {
            body = Json::parse(request.body);
        } catch (const std::exception&) {
            return error_answer(400, "bad_json");
        }
    }
    const std::string& path = request.path;
    if (request.method == "POST" && path == "/bootstrap") {
        const Json parsed = Json::parse(bootstrap_body, nullptr, false);
        if (parsed.is_object() && parsed.contains("security") &&
            parsed["security"].contains("requestSignatureRequiredFor")) {
            signed_templates = cloud::default_signed_templates();
            for (const auto& entry : parsed["security"]["requestSignatureRequiredFor"]) {
                signed_templates.push_back(entry.get<std::string>());
            }
        }
        return CloudAnswer{.status = 200, .headers = {{"Content-Type", "application/json"}}, .body = bootstrap_body};
    }
    if (request.method == "POST" && path == "/auth/anonymous") {
        std::string identity;
        if (known) {
            if (session->second.user) return error_answer(403, "permission_denied");
            identity = session->second.identity;
            sessions.erase(session);
        } else {
            identity = "anon-id-" + std::to_string(next_id);
            ++anonymous_created;
        }
        const std::string new_token = "anon-token-" + std::to_string(next_id);
        const std::string secret = "anon-secret-" + std::to_string(next_id++);
        sessions[new_token] = Session{secret, identity, false};
        return json_answer(200, Json{{"anonymousToken", new_token},
                                     {"signingSecret", secret},
                                     {"anonymousIdentityId", identity},
                                     {"expiresAt", "2027-01-01T00:00:00Z"}});
    }
    if (request.method == "GET" && path == "/auth/me") {
        if (!known) return error_answer(401, "not_authenticated");
        if (!session->second.user) {
            return json_answer(200, Json{{"identityType", "anonymous"},
                                         {"anonymousIdentityId", session->second.identity},
                                         {"expiresAt", "2027-01-01T00:00:00Z"}});
        }
        const User& user = users[session->second.identity];
        return json_answer(200, Json{{"identityType", "user"},
                                     {"user",
                                      {{"id", user.id},
                                       {"username", session->second.identity},
                                       {"email", user.email},
                                       {"hasPassword", !user.password.empty()}}}});
    }
    if (request.method == "POST" && path == "/auth/login/username") {
        const auto found = users.find(body.value("username", ""));
        if (found == users.end() || found->second.password != body.value("password", "")) {
            return error_answer(401, "invalid_credentials");
        }
        return issue_login(found->first, body);
    }
    if (request.method == "POST" && path == "/auth/login/email") {
        const std::string email = body.value("email", "");
        const auto code = email_codes.find(email);
        if (code == email_codes.end() || code->second != body.value("code", "")) {
            return error_answer(401, "invalid_code");
        }
        for (const auto& [name, user] : users) {
            if (user.email == email) return issue_login(name, body);
        }
        return error_answer(404, "user_not_found");
    }
    if (request.method == "POST" && (path == "/auth/register/username" || path == "/auth/register/email")) {
        std::string username = body.value("username", "");
        if (username.empty()) username = "user" + std::to_string(next_id);
        if (users.contains(username)) return error_answer(409, "username_already_exists");
        users[username] = User{static_cast<std::int64_t>(next_id++), body.value("password", ""),
                               body.value("email", "")};
        return issue_login(username, body);
    }
    if (request.method == "POST" && path == "/auth/logout") {
        if (!known || !session->second.user) return error_answer(401, "not_authenticated");
        sessions.erase(session);
        return json_answer(200, Json::object());
    }
    if (request.method == "GET" && path == "/profiles") {
        const auto query = request.target.substr(request.target.find('?') + 1);
        const auto at = query.find("page=", query.find("pageSize=") + 9);
        const std::size_t page = at == std::string::npos ? 1 : std::stoul(query.substr(at + 5));
        Json results = Json::array();
        for (std::size_t i = (page - 1) * page_size; i < page * page_size && i < profiles.size(); ++i) {
            results.push_back(Json::parse(profiles[i]));
        }
        const bool more = endless || page * page_size < profiles.size();
        return json_answer(200, Json{{"results", results},
                                     {"next", more ? Json("page=" + std::to_string(page + 1)) : Json(nullptr)}});
    }
    if (cloud::matches_template(path, {"/profiles/{id}/runtime-config"})) {
        return json_answer(200, Json{{"config", "runtime"}});
    }
    if (auto answer = profile_store.serve(request)) return std::move(*answer);
    return error_answer(404, "not_found");
}

CloudService::CloudService(std::string base_path) : impl_(std::make_unique<Impl>(std::move(base_path))) {
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->driver_packages.set_origin(impl_->origin());
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] {
        platform::set_current_thread_name("cloud-double");
        impl->io.run();
    });
}

CloudService::~CloudService() {
    asio::post(impl_->io, [impl = impl_.get()] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->io.stop();
    });
    impl_->thread.join();
    // Held answers keep their connections; they go before the io_context that owns them.
    impl_->held.clear();
}

std::string CloudService::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string CloudService::base_url() const { return origin() + impl_->base_path; }

BaseMapStore& CloudService::basemaps() { return impl_->basemaps; }
DriverPackageStore& CloudService::driver_packages() { return impl_->driver_packages; }

void CloudService::script(std::string method, std::string path, CloudAnswer answer) {
    const std::lock_guard lock(impl_->mutex);
    impl_->scripted[{std::move(method), std::move(path)}].push_back(std::move(answer));
}

void CloudService::release_held() {
    std::vector<std::function<void()>> held;
    {
        const std::lock_guard lock(impl_->mutex);
        held.swap(impl_->held);
    }
    for (auto& resume : held) asio::post(impl_->io, std::move(resume));
}

std::size_t CloudService::held_count() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->held.size();
}

std::vector<SeenRequest> CloudService::requests() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

std::vector<SeenRequest> CloudService::requests_to(std::string_view path) const {
    const std::lock_guard lock(impl_->mutex);
    std::vector<SeenRequest> out;
    for (const auto& request : impl_->seen) {
        if (request.path == path) out.push_back(request);
    }
    return out;
}

std::vector<std::string> CloudService::violations() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->faults;
}

void CloudService::add_user(std::string username, std::string password, std::string email) {
    const std::lock_guard lock(impl_->mutex);
    impl_->users[std::move(username)] = User{static_cast<std::int64_t>(impl_->next_id++), std::move(password),
                                             std::move(email)};
}

void CloudService::set_email_code(std::string email, std::string code) {
    const std::lock_guard lock(impl_->mutex);
    impl_->email_codes[std::move(email)] = std::move(code);
}

void CloudService::add_anonymous_session(std::string token, std::string signing_secret, std::string identity_id) {
    const std::lock_guard lock(impl_->mutex);
    impl_->sessions[std::move(token)] = Session{std::move(signing_secret), std::move(identity_id), false};
}

void CloudService::add_user_session(std::string token, std::string signing_secret, std::string username) {
    const std::lock_guard lock(impl_->mutex);
    impl_->users.try_emplace(username, User{static_cast<std::int64_t>(impl_->next_id++), "", ""});
    impl_->sessions[std::move(token)] = Session{std::move(signing_secret), std::move(username), true};
}

void CloudService::revoke(std::string_view token) {
    const std::lock_guard lock(impl_->mutex);
    if (const auto found = impl_->sessions.find(token); found != impl_->sessions.end()) {
        impl_->sessions.erase(found);
    }
}

std::size_t CloudService::anonymous_creations() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->anonymous_created;
}

std::size_t CloudService::live_user_sessions() const {
    const std::lock_guard lock(impl_->mutex);
    std::size_t count = 0;
    for (const auto& [token, session] : impl_->sessions) count += session.user ? 1 : 0;
    return count;
}

void CloudService::set_bootstrap(std::string body) {
    const std::lock_guard lock(impl_->mutex);
    impl_->bootstrap_body = std::move(body);
}

void CloudService::set_profiles(std::vector<std::string> elements, std::size_t page_size) {
    const std::lock_guard lock(impl_->mutex);
    impl_->profiles = std::move(elements);
    impl_->page_size = page_size;
}

cloud::ProfileStore& CloudService::profile_store() { return impl_->profile_store; }

void CloudService::set_endless_profiles(bool endless) {
    const std::lock_guard lock(impl_->mutex);
    impl_->endless = endless;
}

}  // namespace vokta::testing
