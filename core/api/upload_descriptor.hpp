#pragma once
// How the service describes a presigned upload: where the bytes go, with which method and which
// headers (held ordered by name, byte by byte, as they are sent).
#include <map>
#include <string>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/presigned_upload.hpp"

namespace vokta::core::api {

struct UploadDescriptor {
    std::string method = "PUT";
    std::string url;
    std::map<std::string, std::string> headers;
};

// The descriptor's headers in the order they are sent.
inline client::UploadHeaders upload_headers(const UploadDescriptor& descriptor) {
    return {descriptor.headers.begin(), descriptor.headers.end()};
}

}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::UploadDescriptor> {
    using T = vokta::core::api::UploadDescriptor;
    static constexpr std::string_view name = "UploadDescriptor";
    static constexpr auto fields = std::tuple{
        vokta::json::field("method", &T::method).with_default(),
        vokta::json::field("url", &T::url),
        vokta::json::field("headers", &T::headers).with_default(),
    };
};
