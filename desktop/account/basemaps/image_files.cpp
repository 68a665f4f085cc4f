#include "desktop/account/basemaps/image_files.hpp"

#include <array>
#include <string>
#include <system_error>
#include <vector>

#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "desktop/base/commands/local_data_dir.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::basemaps {
namespace {

constexpr std::array<std::string_view, 3> kExtensions = {"jpg", "png", "webp"};

std::filesystem::path stem_path(const std::filesystem::path& folder, std::string_view stem,
                                std::string_view extension) {
    std::string name(stem);
    name += '.';
    name += extension;
    return folder / name;
}

}  // namespace

core::api::ApiResult<std::filesystem::path> cache_folder(platform::window_shell::AppHandle& app, std::string_view name,
                                                         std::string_view code) {
    auto local = commands::local_data_dir(app);
    if (!local) {
        core::api::ApiError error = core::api::client_error(std::string(code));
        error.message = std::move(local.error());
        return std::unexpected(std::move(error));
    }
    return *local / name;
}

std::expected<ImageData, std::string> read_image_file(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error().text));
    const std::string_view mime = image_mime(*bytes, std::nullopt);
    return ImageData{std::string(mime), image_data_url(mime, *bytes)};
}

std::string_view image_mime(std::string_view bytes, std::optional<std::string_view> content_type) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8))) return "image/png";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    if (content_type && content_type->find("png") != std::string_view::npos) return "image/png";
    if (content_type && content_type->find("webp") != std::string_view::npos) return "image/webp";
    return "image/jpeg";
}

std::string_view extension_for_mime(std::string_view mime) {
    if (mime.find("png") != std::string_view::npos) return "png";
    if (mime.find("webp") != std::string_view::npos) return "webp";
    return "jpg";
}

std::string image_data_url(std::string_view mime, std::string_view bytes) {
    std::string url = "data:";
    url += mime;
    url += ";base64,";
    url += common::base64_encode(bytes);
    return url;
}

std::string distinct_stem(std::string_view kept, std::string_view whole, std::size_t longest) {
    if (kept == whole && kept.size() <= longest) return std::string(kept);
    const std::string mark = "~" + common::sha256_hex(whole).substr(0, 16);
    const std::size_t room = longest > mark.size() ? longest - mark.size() : 0;
    return std::string(kept.substr(0, room)) + mark;
}

std::optional<std::filesystem::path> find_stem_file(const std::filesystem::path& folder, std::string_view stem) {
    // A lookup opens the stem's files, so it also takes what stopped writers left of them.
    std::vector<std::string> names;
    for (const std::string_view extension : kExtensions) names.push_back(stem_path({}, stem, extension).string());
    platform::sweep_stale_temporaries(folder, names);
    for (const std::string_view extension : kExtensions) {
        auto path = stem_path(folder, stem, extension);
        std::error_code error;
        // Any entry whose metadata reads counts, whatever its kind.
        const auto status = std::filesystem::symlink_status(path, error);
        if (!error && std::filesystem::exists(status)) return path;
    }
    return std::nullopt;
}

void remove_stem_files(const std::filesystem::path& folder, std::string_view stem) {
    for (const std::string_view extension : kExtensions) {
        std::error_code ignored;
        std::filesystem::remove(stem_path(folder, stem, extension), ignored);
    }
}

std::expected<std::filesystem::path, std::string> write_stem_file(const std::filesystem::path& folder,
                                                                  std::string_view stem, std::string_view bytes,
                                                                  std::string_view mime) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
    const std::string_view extension = extension_for_mime(mime);
    for (const std::string_view other : kExtensions) {
        std::error_code ignored;
        if (other != extension) std::filesystem::remove(stem_path(folder, stem, other), ignored);
    }
    auto path = stem_path(folder, stem, extension);
    if (auto written = platform::write_file_atomic(path, bytes); !written) {
        return std::unexpected(written.error().text);
    }
    return path;
}

}  // namespace vokta::basemaps
