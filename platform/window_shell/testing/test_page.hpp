#pragma once
// For tests that run the real shell with a page of their own: the page's files, and a guard
// that ends the shell's loop when the page never finishes, so a stuck page fails its test
// instead of hanging the suite.
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/window_shell/asset_source.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::platform::window_shell::testing {

// A page's files by key, as the shell asks for them ("index.html", "assets/page.js").
std::shared_ptr<const AssetSource> page_files(
    std::initializer_list<std::pair<std::string_view, std::string_view>> files);

// Asks the shell to exit with `code` once `after` has passed, unless it is destroyed first.
class ExitGuard {
public:
    ExitGuard(AppHandle& app, std::chrono::seconds after, int code = 99);

private:
    std::jthread thread_;
};

}  // namespace vokta::platform::window_shell::testing
