#include "platform/known_folders.hpp"

#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

// A variable that names an absolute folder; unset, empty and relative values do not count.
std::optional<fs::path> absolute_variable(const Environment& environment, std::string_view name) {
    auto value = environment.get(name);
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return fs::path(std::move(*value));
}

// The XDG rule: the variable when usable, else the fallback beneath $HOME.
std::optional<fs::path> xdg_folder(std::string_view variable, std::string_view home_relative) {
    const auto environment = env();
    if (auto folder = absolute_variable(*environment, variable)) {
        return folder;
    }
    if (auto home = absolute_variable(*environment, "HOME")) {
        return *home / home_relative;
    }
    return std::nullopt;
}

bool writable_folder(const char* folder) {
    if (injected_fault(FaultOp::FolderAccessProbe)) {
        return false;
    }
    return ::access(folder, W_OK | X_OK) == 0;
}

}  // namespace

std::optional<fs::path> roaming_app_data() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> local_app_data() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> program_data() {
    static constexpr const char* machine_wide = "/var/lib";
    if (writable_folder(machine_wide)) {
        return fs::path(machine_wide);
    }
    return xdg_folder("XDG_STATE_HOME", ".local/state");
}

std::optional<fs::path> user_cache() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> temp() {
    if (auto folder = absolute_variable(*env(), "TMPDIR")) {
        return folder;
    }
    return fs::path("/tmp");
}

std::optional<fs::path> resources() {
    if (auto value = env()->get("VOKTA_RESOURCE_DIR"); value && !value->empty()) {
        return fs::path(std::move(*value));
    }
    const auto exe = current_exe();
    if (!exe) {
        return std::nullopt;
    }
    return (exe->parent_path() / ".." / "share" / "vokta").lexically_normal();
}

Result<fs::path> current_exe() {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) {
            return std::unexpected(last_os_error());
        }
        // readlink truncates silently; a result that fills the buffer may have been cut.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return fs::path(std::move(target));
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace vokta::platform
