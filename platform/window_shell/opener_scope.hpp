#pragma once
// What the opener may hand to the system's default handler: URLs matching its patterns
// ("https://*"), and files only inside the folders it is given (the app's logs and exports), so
// a page cannot open arbitrary files.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform::window_shell {

class OpenerScope {
public:
    OpenerScope() = default;
    // `path_roots` admit themselves and everything beneath; `folders` admit only themselves, so a
    // folder can be shown in the file manager without opening its files to the pages.
    OpenerScope(std::vector<std::string> url_patterns, std::vector<std::filesystem::path> path_roots,
                std::vector<std::filesystem::path> folders = {});

    // The scheme is compared case-insensitively; the rest must match a pattern ("*" any run).
    // Refusal: "url not allowed by the opener scope: <url>".
    std::expected<void, std::string> check_url(std::string_view url) const;

    // Absolute paths inside one of the roots, or naming one of the folders, once ".." and symbolic
    // links are resolved. Gives the
    // path so resolved: the caller opens that one, not the text it was handed, so what is opened
    // is what was checked.
    // Refusal: "path not allowed by the opener scope: <path>".
    std::expected<std::filesystem::path, std::string> check_path(const std::filesystem::path& path) const;

    const std::vector<std::string>& url_patterns() const { return url_patterns_; }
    const std::vector<std::filesystem::path>& path_roots() const { return path_roots_; }

private:
    std::vector<std::string> url_patterns_;
    std::vector<std::filesystem::path> path_roots_;
    std::vector<std::filesystem::path> folders_;
};

}  // namespace vokta::platform::window_shell
