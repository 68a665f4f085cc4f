#include "desktop/bridge/ch340/ch340_driver.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "common/hex.hpp"
#include "common/log/log.hpp"
#include "common/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/device_setup/elevated_launch.hpp"
#include "platform/installed_file.hpp"
#include "platform/known_folders.hpp"

namespace vokta::ch340 {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view wch_vendor_id = "VID_1A86";

bool names_wch_device(std::string ids) {
    std::ranges::transform(ids, ids.begin(),
                           [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
    return ids.find(wch_vendor_id) != std::string::npos;
}

bool works(const std::optional<platform::DeviceNodeStatus>& status) {
    return status && (status->flags & platform::dn_has_problem) == 0 && status->problem == 0;
}

}  // namespace

std::string_view status_text(Ch340DriverStatus status) {
    switch (status) {
        case Ch340DriverStatus::Ok: return "ok";
        case Ch340DriverStatus::NeedsInstall: return "needs_install";
        case Ch340DriverStatus::Absent: return "absent";
    }
    return "absent";
}

Ch340DriverStatus driver_status(std::span<const platform::PresentDevice> devices) {
    bool working_seen = false;
    for (const auto& device : devices) {
        if (!device.hardware_ids || !names_wch_device(*device.hardware_ids)) {
            continue;
        }
        if (!works(device.status)) {
            VOKTA_LOG_INFO(log_target, "ch340 detect: WCH node present but not working",
                           {"problem", device.status ? device.status->problem : 0U});
            return Ch340DriverStatus::NeedsInstall;
        }
        working_seen = true;
    }
    return working_seen ? Ch340DriverStatus::Ok : Ch340DriverStatus::Absent;
}

Ch340DriverStatus detect_driver() {
    const auto devices = platform::present_devices();
    if (!devices) {
        VOKTA_LOG_WARN(log_target, "ch340 detect: SetupDiGetClassDevsW failed: " + devices.error().text);
        return Ch340DriverStatus::Absent;
    }
    return driver_status(*devices);
}

bool looks_like_executable(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, 2> head{};
    return file.read(head.data(), head.size()) && head[0] == 'M' && head[1] == 'Z';
}

std::optional<fs::path> installer_path() {
    return platform::find_installed_file(installer_override_variable, installer_default_path,
                                         [](const fs::path& path) { return looks_like_executable(path); });
}

std::optional<Sha256> parse_digest(std::string_view text) {
    text = common::trim(text);
    const auto digits = text.substr(0, std::min(text.find_first_of(" \t\r\n"), text.size()));
    if (digits.size() != 2 * Sha256{}.size()) {
        return std::nullopt;
    }
    const auto bytes = common::hex_decode(digits);
    if (!bytes) {
        return std::nullopt;
    }
    Sha256 digest{};
    std::ranges::copy(*bytes, digest.begin());
    return digest;
}

std::optional<Sha256> expected_installer_digest() {
    const auto resources = platform::resources();
    if (!resources) {
        return std::nullopt;
    }
    const auto content = platform::read_file(*resources / installer_digest_path);
    return content ? parse_digest(*content) : std::nullopt;
}

std::optional<Sha256> file_sha256(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::array<char, 64 * 1024> chunk{};
    while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(file.gcount())) != 1) {
            return std::nullopt;
        }
    }
    if (file.bad()) {
        return std::nullopt;
    }
    Sha256 digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

std::expected<void, std::string> launch_installer() {
    const auto setup = installer_path();
    if (!setup) {
        return std::unexpected(std::string("installer_not_bundled"));
    }
    // The installer runs with administrator rights: only the exact file the installation ships
    // may be started, wherever it was found.
    const auto expected = expected_installer_digest();
    const auto actual = file_sha256(*setup);
    if (!expected || !actual) {
        VOKTA_LOG_WARN(log_target, "ch340 installer refused: its digest cannot be checked", {"setup", setup->string()},
                       {"expected_digest_found", expected.has_value()});
        return std::unexpected(std::string("installer_unverified"));
    }
    if (*expected != *actual) {
        VOKTA_LOG_WARN(log_target, "ch340 installer refused: its SHA-256 differs from the shipped digest",
                       {"setup", setup->string()}, {"sha256", common::hex_encode(*actual)});
        return std::unexpected(std::string("installer_hash_mismatch"));
    }
    VOKTA_LOG_INFO(log_target, "launching CH340 installer elevated", {"setup", setup->string()});
    const auto folder = setup->has_parent_path() ? setup->parent_path() : *setup;
    const auto launched = platform::launch_elevated(*setup, folder);
    if (!launched) {
        VOKTA_LOG_WARN(log_target, "ch340 installer launch failed: " + launched.error().text +
                                       "; last_error=" + std::to_string(launched.error().code));
        return std::unexpected(std::string("launch_failed"));
    }
    if (*launched == platform::ElevatedLaunch::Declined) {
        return std::unexpected(std::string("uac_cancelled"));
    }
    return {};
}

}  // namespace vokta::ch340
