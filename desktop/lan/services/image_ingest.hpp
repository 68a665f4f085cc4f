#pragma once
// Screenshots from a phone into the account's base-map inbox: the LAN upload route and the
// images that reach the desktop over the bridge. Both report on "vokta://lan-upload".
#include <functional>
#include <string>
#include <string_view>

#include "desktop/lan/services/lan_server.hpp"

namespace vokta::lan_upload {

class Exchange;
struct RouteContext;

// POST "/api/upload": admitted by a live upload token ("mobile_qr") or the trusted phone's
// secret ("mobile_app") before any byte of the body is read.
void serve_upload(Exchange& exchange, RouteContext& context, std::string_view query);

// The text is the trusted phone's secret: not empty and equal byte for byte, compared in
// constant time; false without a trusted phone.
bool is_trusted_app_secret(TrustedPhone* phone, std::string_view text);

struct IngestServices {
    std::function<void(std::string_view event, std::string payload)> emit;
    // None: the cloud client is not there, "basemap_upload_failed".
    BaseMapUploader upload_basemap;
};

// One image of the bridge route, uploaded as "mobile_app" on the caller's thread.
void ingest_usb_image(const IngestServices& services, std::string_view filename, const std::string& bytes,
                      std::string_view language);

}  // namespace vokta::lan_upload
