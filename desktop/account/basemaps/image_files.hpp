#pragma once
// What the two image caches share: naming an image's type from its bytes, the file extension of
// a type, the data-URL form the web app shows, and the files of one cache entry (a stem with one
// of the extensions "jpg", "png", "webp").
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/error.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::basemaps {

// <local data>/<name>, not created; an error coded `code` with the shell's text when the local
// data folder is unknown.
core::api::ApiResult<std::filesystem::path> cache_folder(platform::window_shell::AppHandle& app, std::string_view name,
                                                         std::string_view code);

// "image/jpeg", "image/png" or "image/webp": by the bytes' signature first, then by the
// content type's wording; anything else (GIF, SVG, nothing) is labelled "image/jpeg".
std::string_view image_mime(std::string_view bytes, std::optional<std::string_view> content_type);

// "png", "webp" or "jpg".
std::string_view extension_for_mime(std::string_view mime);

// "data:<mime>;base64,<standard Base64 with padding>".
std::string image_data_url(std::string_view mime, std::string_view bytes);

struct ImageData {
    std::string mime;
    std::string data_url;
};

// A cached file as the web app shows it, typed by its bytes alone; the read's failure text.
std::expected<ImageData, std::string> read_image_file(const std::filesystem::path& path);

// The stem of a cache entry named `whole`, from the characters `kept` of it that a file name may
// hold: `kept` itself when it is all of `whole` and at most `longest` long, otherwise as much of
// it as leaves room for "~" and 16 hex digits of the SHA-256 of `whole`. "~" is never a kept
// character, so two names that keep the same characters never share an entry.
std::string distinct_stem(std::string_view kept, std::string_view whole, std::size_t longest);

// The first of stem.jpg, stem.png, stem.webp in `folder` that exists.
std::optional<std::filesystem::path> find_stem_file(const std::filesystem::path& folder, std::string_view stem);

// Every extension of `stem` removed; failures are ignored.
void remove_stem_files(const std::filesystem::path& folder, std::string_view stem);

// Stores `bytes` as stem.<extension of mime>, creating the folder. The stem's other extensions
// are removed first, so a lookup never finds an older image before the new one, and the file is
// replaced atomically, so a write cut short leaves the previous image of that type whole. The path, or the
// failure's text.
std::expected<std::filesystem::path, std::string> write_stem_file(const std::filesystem::path& folder,
                                                                  std::string_view stem, std::string_view bytes,
                                                                  std::string_view mime);

}  // namespace vokta::basemaps
