#include "testing/emulated_phone/umockdev_preload.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace vokta::testing::emulated_phone {
namespace {

constexpr const char* kMarker = "VOKTA_UMOCKDEV_PRELOADED";
constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";

// The path of a shared library this process has mapped, e.g. the AddressSanitizer runtime.
std::optional<std::string> mapped_library(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const auto base = path.rfind('/');
        if (path.compare(base + 1, name.size(), name) == 0) return path;
    }
    return std::nullopt;
}

}  // namespace

void run_under_umockdev(char** argv) {
    if (std::getenv(kMarker) != nullptr) return;
    std::string preload = kPreloadLibrary;
    if (const auto asan = mapped_library("libasan.so")) preload = *asan + ":" + preload;
    if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0') {
        preload += ":";
        preload += existing;
    }
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv(kMarker, "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("re-running under the umockdev preload library failed");
    std::_Exit(127);
}

}  // namespace vokta::testing::emulated_phone
