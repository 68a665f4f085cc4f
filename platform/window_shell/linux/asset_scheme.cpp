#include "platform/window_shell/linux/asset_scheme.hpp"

#include <memory>
#include <string>
#include <vector>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace vokta::platform::window_shell::gtk {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto& config = *static_cast<const ShellConfig*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedAsset> asset;
    if (is_app_page(uri) && config.assets) {
        asset = serve_asset(*config.assets, uri.substr(kAppOrigin.size()));
    }
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %.*s", static_cast<int>(uri.size()),
                                    uri.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
    GBytes* body = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
        bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                       static_cast<gint64>(g_bytes_get_size(body)));
    const std::string mime(asset->mime_type);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (config.content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", config.content_security_policy->c_str());
    }
    // With explicit headers the type must be among them too, or styles are refused under nosniff.
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

}  // namespace

bool is_app_page(std::string_view uri) {
    if (!uri.starts_with(kAppOrigin)) {
        return false;
    }
    const auto rest = uri.substr(kAppOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void register_asset_scheme(WebKitWebContext* context, const ShellConfig& config) {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, const_cast<ShellConfig*>(&config), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vokta::platform::window_shell::gtk
