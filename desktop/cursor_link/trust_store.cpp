#include "desktop/cursor_link/trust_store.hpp"

#include <mutex>
#include <system_error>

#include "common/base64.hpp"
#include "common/exception_text.hpp"
#include "common/json/decode.hpp"
#include "common/utf8.hpp"
#include "common/log/log.hpp"
#include "desktop/cursor_link/log_target.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::cursor_link {
namespace {

// Saves, and the re-save of a secret found in the clear, run one at a time in the process, so a
// re-save never writes back a device that another save has just replaced.
std::mutex& trust_file_lock() {
    static std::mutex lock;
    return lock;
}

std::optional<std::string> open_secret(const AppFiles& files, const std::string& stored) {
    const std::string_view text(stored);
    if (text.substr(0, kProtectedSecretPrefix.size()) != kProtectedSecretPrefix) {
        return std::nullopt;
    }
    const auto sealed = common::base64_decode(text.substr(kProtectedSecretPrefix.size()));
    if (!sealed || !files.protection) {
        return std::nullopt;
    }
    const auto clear = files.protection->unprotect(*sealed);
    if (!clear) {
        return std::nullopt;
    }
    return std::string(clear->begin(), clear->end());
}

std::optional<std::string> write_locked(const AppFiles& files, const std::optional<TrustedDevice>& device) {
    if (!files.app_data_dir) {
        return "cursor_link_no_app_data_dir";
    }
    std::error_code error;
    std::filesystem::create_directories(*files.app_data_dir, error);
    if (error) {
        return "cursor_link_trust_dir: " + error.message();
    }
    TrustStore store{1, device};
    if (store.device) {
        // The file must read back: text that is not UTF-8 would leave a file that loads as
        // damaged, so it is refused before anything is written.
        const TrustedDevice& d = *store.device;
        for (const std::string* text : {&d.device_key, &d.secret, &d.name, &d.app_version, &d.last_connected_at}) {
            if (!common::is_valid_utf8(*text)) {
                return "cursor_link_trust_encode: a member is not valid UTF-8";
            }
        }
        if (!files.protection) {
            return "cursor_link_trust_protect: no data protection";
        }
        const std::string& secret = store.device->secret;
        const auto sealed = files.protection->protect(
            std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()));
        if (!sealed) {
            return "cursor_link_trust_protect: " + sealed.error().text;
        }
        store.device->secret = std::string(kProtectedSecretPrefix) + common::base64_encode(*sealed);
    }
    std::string text;
    try {
        text = json::to_string_pretty(json::encode(store));
    } catch (...) {
        return "cursor_link_trust_encode: " + common::current_exception_text();
    }
    const auto written = platform::write_file_atomic(*files.app_data_dir / kTrustFile, text, *files.random);
    if (!written) {
        return "cursor_link_trust_write: " + written.error().text;
    }
    return std::nullopt;
}

}  // namespace

TrustStore load_trust_store(const AppFiles& files) {
    if (!files.app_data_dir) {
        return {};
    }
    const std::lock_guard lock(trust_file_lock());
    platform::sweep_stale_temporaries(*files.app_data_dir / kTrustFile);
    const auto bytes = platform::read_file(*files.app_data_dir / kTrustFile);
    if (!bytes) {
        return {};
    }
    auto store = json::decode_text<TrustStore>(*bytes);
    if (!store) {
        return {};
    }
    if (!store->device) {
        return *store;
    }
    if (auto opened = open_secret(files, store->device->secret)) {
        store->device->secret = std::move(*opened);
        return *store;
    }
    if (store->device->secret.starts_with(kProtectedSecretPrefix)) {
        // Sealed for another user or under a lost key: no phone can be trusted by it.
        return {};
    }
    if (const auto failed = write_locked(files, store->device)) {
        VOKTA_LOG_WARN(log_target, "trust store: protecting a clear secret failed", {"error", *failed});
    }
    return *store;
}

std::string trusted_device_summary(const std::optional<std::filesystem::path>& app_data_dir) {
    if (!app_data_dir) return {};
    const std::lock_guard lock(trust_file_lock());
    const auto bytes = platform::read_file(*app_data_dir / kTrustFile);
    if (!bytes) return {};
    const auto store = json::decode_text<TrustStore>(*bytes);
    return store && store->device ? store->device->app_version : std::string();
}

std::optional<std::string> save_trust_store(const AppFiles& files, const std::optional<TrustedDevice>& device) {
    const std::lock_guard lock(trust_file_lock());
    return write_locked(files, device);
}

}  // namespace vokta::cursor_link
