#pragma once
// What the cursor link's own files (the desktop id and the trusted phone) need of the
// application: its data folder, the user's data protection and the system random source. The
// composition root fills it once; tests point it at a scratch folder and a fake store.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/data_protection/data_protection.hpp"
#include "platform/random.hpp"

namespace vokta::cursor_link {

struct AppFiles {
    // None when the application data folder could not be determined.
    std::optional<std::filesystem::path> app_data_dir;
    std::shared_ptr<platform::data_protection::DataProtection> protection;
    platform::RandomSource* random = &platform::system_random();
};

inline constexpr const char* kDesktopIdFile = "desktop-instance-id";
inline constexpr const char* kTrustFile = "cursor-link-trust.json";

}  // namespace vokta::cursor_link
