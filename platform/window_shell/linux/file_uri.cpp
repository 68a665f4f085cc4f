#include "platform/window_shell/file_uri.hpp"

#include <glib.h>

#include <fmt/format.h>

namespace vokta::platform::window_shell {

Result<std::string> file_uri(const std::filesystem::path& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected(Error{0, fmt::format("no file URI for {}: {}", path.string(), message)});
    }
    std::string text(uri);
    g_free(uri);
    return text;
}

}  // namespace vokta::platform::window_shell
