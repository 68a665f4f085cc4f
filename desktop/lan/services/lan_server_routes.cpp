#include "desktop/lan/services/lan_server_routes.hpp"

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/json/value.hpp"
#include "common/utf8.hpp"
#include "desktop/lan/services/app_package.hpp"
#include "desktop/lan/services/image_ingest.hpp"
#include "desktop/lan/services/lan_pages.hpp"
#include "desktop/lan/services/lan_server_http.hpp"
#include "desktop/lan/services/report_trace.hpp"

namespace vokta::lan_upload {

namespace {

const HeaderList kHtmlHeaders{{"Content-Type", "text/html; charset=utf-8"}};
const HeaderList kCheckPageHeaders{{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
constexpr std::string_view kOk = R"({"ok":true})";
constexpr std::string_view kTokenInvalid = "lan_token_invalid";

void serve_ping(Exchange& exchange, RouteContext& context, std::string_view query) {
    const std::string token = query_param(query, "t").value_or("");
    if (!context.state.check_token(TokenKind::upload, token, context.now())) {
        exchange.respond_json(401, error_body(kTokenInvalid));
        return;
    }
    context.emit(kLanUploadEvent, lan_upload_event("connected", token));
    exchange.respond_json(200, kOk);
}

// The body as UTF-8 text: the part read before a failure, the empty text when it is not UTF-8
// (also when the cut splits a character).
std::string report_text(const Exchange::Body& body) {
    return common::is_valid_utf8(body.bytes) ? body.bytes : std::string();
}

void serve_ios_report(Exchange& exchange, RouteContext& context, std::string_view query) {
    const std::optional<std::string> given = query_param(query, "t");
    const bool has_token = given && !given->empty();
    // Admission before a byte of the body is read.
    if (has_token && !context.state.check_token(TokenKind::ios_check, *given, context.now())) {
        exchange.respond_json(401, error_body(kTokenInvalid));
        return;
    }
    if (!has_token && !context.tokenless_reports.admit(context.now())) {
        exchange.respond_json(429, error_body("lan_rate_limited"));
        return;
    }
    std::string text = report_text(exchange.read_body(kIosReportLimit));
    trace_report(context.services, text, has_token, context.now());
    if (!has_token) {
        exchange.respond_json(200, R"({"ok":true,"paired":false})");
        return;
    }
    json::Value payload = json::Value::object();
    payload["payload"] = std::move(text);
    payload["token"] = *given;
    context.emit(kIosCheckEvent, json::to_string(payload));
    exchange.respond_json(200, R"({"ok":true,"paired":true})");
}

}  // namespace

std::optional<UploadSlots::Turn> UploadSlots::take(const platform::MonotonicClock& clock,
                                                   std::chrono::milliseconds wait, std::chrono::milliseconds tick,
                                                   const std::atomic<bool>& stopping) {
    const Instant deadline = clock.now() + wait;
    std::unique_lock lock(mutex_);
    ++waiting_;
    while (free_ == 0) {
        if (stopping.load() || clock.now() >= deadline) {
            --waiting_;
            return std::nullopt;
        }
        freed_.wait_for(lock, tick);
    }
    --waiting_;
    --free_;
    return Turn(this);
}

void UploadSlots::give_back() {
    {
        const std::scoped_lock lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

void UploadSlots::wake_all() {
    {
        const std::scoped_lock lock(mutex_);
    }
    freed_.notify_all();
}

bool ReportRate::admit(Instant now) {
    const std::scoped_lock lock(mutex_);
    if (!window_start_ || now - *window_start_ >= std::chrono::seconds(1)) {
        window_start_ = now;
        count_ = 0;
    }
    if (count_ >= per_second_) {
        return false;
    }
    ++count_;
    return true;
}

std::string lan_upload_event(std::string_view phase, std::string_view token, const std::optional<std::string>& filename,
                             const core::basemaps::BaseMapDetail* basemap, const std::optional<std::string>& code) {
    json::Value payload = json::Value::object();
    payload["phase"] = std::string(phase);
    payload["token"] = std::string(token);
    if (filename) payload["filename"] = *filename;
    if (basemap != nullptr) payload["basemap"] = json::encode(*basemap);
    if (code) payload["code"] = *code;
    return json::to_string(payload);
}

bool is_tokenless_report(std::string_view method, std::string_view target) {
    const auto [path, query] = split_target(target);
    const auto token = query_param(query, "t");
    return method == "POST" && path == "/api/ios-check" && (!token || token->empty());
}

void handle_request(Exchange& exchange, RouteContext& context) {
    const auto [path, query] = split_target(exchange.target());
    const std::string_view method = exchange.method();
    if (method == "GET") {
        if (path == "/") {
            exchange.respond(200, kHtmlHeaders, upload_page());
        } else if (path == "/api/ping") {
            serve_ping(exchange, context, query);
        } else if (path == "/ios-check") {
            exchange.respond(200, kCheckPageHeaders, ios_check_page());
        } else if (path == "/favicon.ico") {
            exchange.respond(204, {}, {});
        } else if (path == "/app/vokta.apk") {
            serve_package(exchange, context);
        } else {
            exchange.respond(404, {}, {});
        }
    } else if (method == "POST" && path == "/api/ios-check") {
        serve_ios_report(exchange, context, query);
    } else if (method == "POST" && path == "/api/upload") {
        serve_upload(exchange, context, query);
    } else {
        exchange.respond(404, {}, {});
    }
}

}  // namespace vokta::lan_upload
