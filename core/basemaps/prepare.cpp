#include "core/basemaps/prepare.hpp"

#include "common/json/decode.hpp"
#include "common/text.hpp"
#include "core/api/signing.hpp"
#include "core/basemaps/image_codec.hpp"

namespace vokta::core::basemaps {
namespace {

struct UploadSessionRequest {
    std::string source;
    std::string original_filename;
    std::string content_type;
    std::uint64_t size_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string sha256;
};

struct CompleteUploadRequest {
    std::uint64_t actual_size_bytes = 0;
    std::string sha256;
};

api::ApiError failure(std::string code, std::optional<std::string> message = std::nullopt) {
    api::ApiError error = api::client_error(std::move(code));
    error.message = std::move(message);
    return error;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

PreparedUpload finished(std::string bytes, std::string file_name, std::string content_type, const RgbaImage& image) {
    PreparedUpload out{.bytes = std::move(bytes),
                       .file_name = std::move(file_name),
                       .content_type = std::move(content_type),
                       .sha256 = {},
                       .width = image.width,
                       .height = image.height};
    out.sha256 = api::signing::sha256_hex(out.bytes);
    return out;
}

}  // namespace
}  // namespace vokta::core::basemaps

template <>
struct vokta::json::Record<vokta::core::basemaps::UploadSessionRequest> {
    using T = vokta::core::basemaps::UploadSessionRequest;
    static constexpr std::string_view name = "UploadSessionRequest";
    static constexpr auto fields = std::tuple{
        vokta::json::field("source", &T::source),
        vokta::json::field("originalFilename", &T::original_filename),
        vokta::json::field("contentType", &T::content_type),
        vokta::json::field("sizeBytes", &T::size_bytes),
        vokta::json::field("width", &T::width),
        vokta::json::field("height", &T::height),
        vokta::json::field("sha256", &T::sha256),
    };
};

template <>
struct vokta::json::Record<vokta::core::basemaps::CompleteUploadRequest> {
    using T = vokta::core::basemaps::CompleteUploadRequest;
    static constexpr std::string_view name = "CompleteUploadRequest";
    static constexpr auto fields = std::tuple{
        vokta::json::field("actualSizeBytes", &T::actual_size_bytes),
        vokta::json::field("sha256", &T::sha256),
    };
};

namespace vokta::core::basemaps {

PreparationGate::Pass PreparationGate::enter() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    freed_.wait(lock, [this] { return inside_ < capacity_; });
    --waiting_;
    ++inside_;
    return Pass(*this);
}

void PreparationGate::leave() {
    {
        const std::lock_guard lock(mutex_);
        --inside_;
    }
    freed_.notify_one();
}

std::size_t PreparationGate::inside() const {
    const std::lock_guard lock(mutex_);
    return inside_;
}

std::size_t PreparationGate::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
}

PreparationGate& preparation_gate() {
    static PreparationGate gate(2);
    return gate;
}

std::optional<std::string> content_type_for_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
        return std::nullopt;
    }
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        c = ascii_lower(c);
    }
    if (extension == "jpg" || extension == "jpeg") {
        return "image/jpeg";
    }
    if (extension == "png") {
        return "image/png";
    }
    if (extension == "webp") {
        return "image/webp";
    }
    return std::nullopt;
}

std::string jpeg_file_name(std::string_view original_filename) {
    std::string_view name = common::trim(original_filename);
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    name = name.substr(0, name.rfind('.'));
    name = common::trim(name);
    return name.empty() ? std::string("basemap.jpg") : std::string(name) + ".jpg";
}

api::client::UploadHeaders upload_headers(const std::map<std::string, std::string>& headers,
                                          std::string_view content_type) {
    api::client::UploadHeaders out(headers.begin(), headers.end());
    for (auto& [name, value] : out) {
        if (same_ascii_name(name, "content-type")) {
            value = std::string(content_type);
            return out;
        }
    }
    out.emplace_back("Content-Type", std::string(content_type));
    return out;
}

std::string upload_session_body(const PreparedUpload& upload, BaseMapSource source) {
    return json::encode_text(UploadSessionRequest{
        .source = std::string(label(source)),
        .original_filename = upload.file_name,
        .content_type = upload.content_type,
        .size_bytes = upload.bytes.size(),
        .width = upload.width,
        .height = upload.height,
        .sha256 = upload.sha256,
    });
}

std::string complete_upload_body(const PreparedUpload& upload) {
    return json::encode_text(CompleteUploadRequest{.actual_size_bytes = upload.bytes.size(), .sha256 = upload.sha256});
}

api::ApiResult<PreparedUpload> prepare_upload(std::string_view bytes, std::string_view original_filename,
                                              BaseMapSource source) {
    if (bytes.empty()) {
        return std::unexpected(failure("basemap_empty_file"));
    }
    const auto type = content_type_for_name(original_filename);
    if (!type) {
        return std::unexpected(failure("basemap_unsupported_type"));
    }
    const PreparationGate::Pass pass = preparation_gate().enter();
    auto image = decode_image(bytes);
    if (!image) {
        return std::unexpected(failure("basemap_unreadable_image", std::move(image.error())));
    }
    if (source == BaseMapSource::guide_generated && *type == "image/webp") {
        if (bytes.size() > kMaxUploadBytes) {
            return std::unexpected(failure("basemap_too_large"));
        }
        return finished(std::string(bytes), std::string(original_filename), "image/webp", *image);
    }
    const std::vector<std::uint8_t> rgb = flatten_on_white(*image);
    image->pixels = {};  // the RGBA form is not needed past here
    auto jpeg = jpeg_ladder([&](int quality) { return encode_jpeg(rgb, image->width, image->height, quality); });
    if (!jpeg) {
        return std::unexpected(std::move(jpeg.error()));
    }
    return finished(std::move(*jpeg), jpeg_file_name(original_filename), "image/jpeg", *image);
}

api::ApiResult<std::string> jpeg_ladder(
    const std::function<std::expected<std::string, std::string>(int quality)>& encode) {
    for (const int quality : kJpegQualities) {
        auto jpeg = encode(quality);
        if (!jpeg) {
            return std::unexpected(failure("basemap_unreadable_image", std::move(jpeg.error())));
        }
        if (jpeg->size() <= kMaxUploadBytes) {
            return std::move(*jpeg);
        }
    }
    return std::unexpected(failure("basemap_too_large"));
}

}  // namespace vokta::core::basemaps
