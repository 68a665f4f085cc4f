#pragma once
// Turning a received image into what the service stores as a base map: a JPEG of at most
// 8 MiB with transparency painted white (a guide WebP the web app made is kept as it is), with
// the file name, content type, size and digest the upload declares.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/error.hpp"
#include "core/api/presigned_upload.hpp"
#include "core/basemaps/records.hpp"

namespace vokta::core::basemaps {

inline constexpr std::size_t kMaxUploadBytes = 8u * 1024 * 1024;
inline constexpr int kJpegQualities[] = {82, 76, 68, 60};

struct PreparedUpload {
    std::string bytes;
    std::string file_name;
    std::string content_type;
    std::string sha256;  // 64 lower-case hex digits
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Caps how many preparations run at once: each holds a decoded image of up to 144 MB (RGBA)
// and its RGB copy.
class PreparationGate {
public:
    class Pass {
    public:
        Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() {
            if (gate_ != nullptr) {
                gate_->leave();
            }
        }

    private:
        friend class PreparationGate;
        explicit Pass(PreparationGate& gate) : gate_(&gate) {}

        PreparationGate* gate_;
    };

    explicit PreparationGate(std::size_t capacity) : capacity_(capacity) {}

    // Blocks until fewer than `capacity` passes are out.
    [[nodiscard]] Pass enter();
    [[nodiscard]] std::size_t inside() const;
    [[nodiscard]] std::size_t waiting() const;

private:
    void leave();

    const std::size_t capacity_;
    mutable std::mutex mutex_;  // a leaf lock
    std::condition_variable freed_;
    std::size_t inside_ = 0;
    std::size_t waiting_ = 0;
};

// The gate every prepare_upload passes: two at a time.
PreparationGate& preparation_gate();

// Checks and re-encodes one image. Failures: "basemap_empty_file", "basemap_unsupported_type",
// "basemap_unreadable_image" (with the decoder's or encoder's text), "basemap_too_large".
api::ApiResult<PreparedUpload> prepare_upload(std::string_view bytes, std::string_view original_filename,
                                              BaseMapSource source);

// The quality ladder: `encode` at each quality in turn until a JPEG fits the upload limit;
// "basemap_too_large" when none does, "basemap_unreadable_image" when encoding fails.
api::ApiResult<std::string> jpeg_ladder(
    const std::function<std::expected<std::string, std::string>(int quality)>& encode);

// The content type the name's last extension (ASCII case ignored, nothing trimmed) stands for.
std::optional<std::string> content_type_for_name(std::string_view name);

// The name a re-encoded image is sent under: the trimmed file stem with ".jpg".
std::string jpeg_file_name(std::string_view original_filename);

// The descriptor's headers in name order with the prepared content type set on the first
// "content-type" (any case), or appended as "Content-Type".
api::client::UploadHeaders upload_headers(const std::map<std::string, std::string>& headers,
                                          std::string_view content_type);

// The compact JSON bodies of the upload-session and completion requests.
std::string upload_session_body(const PreparedUpload& upload, BaseMapSource source);
std::string complete_upload_body(const PreparedUpload& upload);

}  // namespace vokta::core::basemaps
