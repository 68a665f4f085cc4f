#include "desktop/lan/services/image_ingest.hpp"

#include "common/log/log.hpp"
#include "desktop/account/session/cloud_call.hpp"
#include "desktop/lan/services/lan_server_http.hpp"
#include "desktop/lan/services/lan_server_routes.hpp"

namespace vokta::lan_upload {

namespace {

constexpr std::string_view kDefaultName = "screenshot.jpg";
constexpr std::string_view kUploadFailed = "basemap_upload_failed";

void notify_session_replaced(const std::function<void(std::string_view, std::string)>& emit,
                             const core::api::ApiError& error) {
    if (emit && error.code == session::kSessionReplacedCode) {
        emit(session::kSessionEvent, std::string(session::kSessionReplacedPayload));
    }
}

core::api::ApiResult<core::basemaps::BaseMapDetail> upload(const BaseMapUploader& uploader, const std::string& bytes,
                                                           std::string_view filename, std::string_view source,
                                                           std::string_view language) {
    if (!uploader) {
        return std::unexpected(core::api::ApiError{.code = std::string(kUploadFailed)});
    }
    return uploader(bytes, filename, source, language);
}

void reply_upload_error(Exchange& exchange, RouteContext& context, std::string_view token, std::string_view code,
                        unsigned status = 400) {
    context.emit(kLanUploadEvent, lan_upload_event("error", token, std::nullopt, nullptr, std::string(code)));
    exchange.respond_json(status, error_body(code));
}

}  // namespace

bool is_trusted_app_secret(TrustedPhone* phone, std::string_view text) {
    if (phone == nullptr || text.empty()) {
        return false;
    }
    const auto secret = phone->secret();
    return secret && same_secret(*secret, text);
}

void serve_upload(Exchange& exchange, RouteContext& context, std::string_view query) {
    const auto token = query_param(query, "t");
    std::string source;
    std::string event_token;
    if (token && context.state.check_token(TokenKind::upload, *token, context.now())) {
        source = "mobile_qr";
        event_token = *token;
    } else if (const auto secret = query_param(query, "s");
               secret && is_trusted_app_secret(context.services.trusted_phone.get(), *secret)) {
        source = "mobile_app";
    } else {
        exchange.respond_json(401, error_body("lan_token_invalid"));
        return;
    }
    const std::string filename = query_param(query, "name").value_or(std::string(kDefaultName));
    const auto accept_language = exchange.header("Accept-Language");
    const std::string_view language = upload_language(
        accept_language ? std::optional<std::string_view>(*accept_language) : std::nullopt);

    // The body is held in memory whole: only a few are read at once.
    const auto turn = context.upload_slots.take(*context.services.clock, context.limits.slot_wait, context.limits.tick,
                                                context.stopping);
    if (!turn) {
        reply_upload_error(exchange, context, event_token, "lan_server_busy", 503);
        return;
    }
    context.emit(kLanUploadEvent, lan_upload_event("uploading", event_token, filename));
    const Exchange::Body body = exchange.read_body(kUploadBodyLimit);
    if (body.end == Exchange::BodyEnd::failed) {
        reply_upload_error(exchange, context, event_token, "lan_read_failed");
        return;
    }
    if (body.end == Exchange::BodyEnd::over_limit) {
        reply_upload_error(exchange, context, event_token, "basemap_too_large");
        return;
    }
    auto created = upload(context.services.upload_basemap, body.bytes, filename, source, language);
    if (!created) {
        notify_session_replaced(context.services.emit, created.error());
        reply_upload_error(exchange, context, event_token, created.error().code);
        return;
    }
    context.emit(kLanUploadEvent, lan_upload_event("done", event_token, filename, &*created));
    exchange.respond_json(200, R"({"ok":true,"id":)" + json_quote(created->id) + "}");
}

void ingest_usb_image(const IngestServices& services, std::string_view filename, const std::string& bytes,
                      std::string_view language) {
    const auto emit = [&](std::string payload) {
        if (services.emit) services.emit(kLanUploadEvent, std::move(payload));
    };
    const std::string name(filename);
    emit(lan_upload_event("uploading", "", name));
    if (!services.upload_basemap) {
        VOKTA_LOG_WARN(kLanLogTarget, "usb image inbox ingest failed: api client missing");
        emit(lan_upload_event("error", "", name, nullptr, std::string(kUploadFailed)));
        return;
    }
    auto created = services.upload_basemap(bytes, filename, "mobile_app", language);
    if (!created) {
        VOKTA_LOG_WARN(kLanLogTarget, "usb image inbox ingest failed", {"filename", name},
                       {"code", created.error().code});
        notify_session_replaced(services.emit, created.error());
        emit(lan_upload_event("error", "", name, nullptr, created.error().code));
        return;
    }
    VOKTA_LOG_INFO(kLanLogTarget, "usb image ingested into inbox", {"filename", name}, {"id", created->id});
    emit(lan_upload_event("done", "", name, &*created));
}

}  // namespace vokta::lan_upload
