#include "platform/window_shell/testing/test_page.hpp"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vokta::platform::window_shell::testing {

namespace {

class PageFiles final : public AssetSource {
public:
    explicit PageFiles(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
        for (const auto& [key, text] : files) files_.emplace(key, text);
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto found = files_.find(key);
        if (found == files_.end()) return std::nullopt;
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }

private:
    std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace

std::shared_ptr<const AssetSource> page_files(
    std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    return std::make_shared<PageFiles>(files);
}

ExitGuard::ExitGuard(AppHandle& app, std::chrono::seconds after, int code)
    : thread_([&app, after, code](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any woken;
          std::unique_lock lock(mutex);
          if (!woken.wait_for(lock, stop, after, [] { return false; }) && !stop.stop_requested()) {
              app.request_exit(code);
          }
      }) {}

}  // namespace vokta::platform::window_shell::testing
