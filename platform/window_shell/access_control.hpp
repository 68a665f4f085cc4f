#pragma once
// The shell's access check: which built-in operations ("plugin:window|show") a page may call
// from which window, and that the application's own commands come only from its own pages.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform::window_shell {

struct Grant {
    std::string key;                           // "plugin:window|show"
    std::vector<std::string> window_patterns;  // label patterns; "*" matches any run of characters
    bool local_pages_only = true;              // callable only from the app's own origin
};

// Every refusal, of a built-in operation or an application command: "Command {} not allowed by ACL".
std::string refusal_text(std::string_view key);

// Wildcard match of a whole label: "*" any run, "?" one character, anything else literally.
bool label_matches(std::string_view pattern, std::string_view label);

class AccessControl {
public:
    AccessControl() = default;
    explicit AccessControl(std::vector<Grant> grants);

    // Built-in operations: allowed only when granted to a pattern matching the window's label.
    std::expected<void, std::string> check_operation(std::string_view key, std::string_view window_label,
                                                     bool local_page) const;

    // Application commands: allowed from the app's own pages in any window.
    static std::expected<void, std::string> check_command(std::string_view name, bool local_page);

    const std::vector<Grant>& grants() const { return grants_; }

private:
    std::vector<Grant> grants_;  // sorted by key
};

}  // namespace vokta::platform::window_shell
