#include <cstdlib>
#include <string>

#include "platform/environment.hpp"

namespace vokta::platform {
namespace {

class ProcessEnvironment final : public Environment {
public:
    [[nodiscard]] std::optional<std::string> get(std::string_view name) const override {
        // getenv needs a terminated name; a name holding '=' or NUL can never be set.
        if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
            return std::nullopt;
        }
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }
};

}  // namespace

std::shared_ptr<const Environment> process_environment() {
    static const auto instance = std::make_shared<const ProcessEnvironment>();
    return instance;
}

}  // namespace vokta::platform
