#pragma once
// The one trusted phone: cursor-link-trust.json in the application data folder, holding the
// phone that paired last with the pairing secret they share. The secret is kept on disk only in
// the user's protected form ("dp1:" and the sealed bytes in Base64); callers only ever see it
// in the clear.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json/record.hpp"
#include "desktop/cursor_link/app_files.hpp"

namespace vokta::cursor_link {

struct TrustedDevice {
    std::string device_key;
    std::string secret;  // in the clear in memory; never logged, never sent to the web app
    std::string name;
    std::string app_version;
    std::string last_connected_at;

    friend bool operator==(const TrustedDevice&, const TrustedDevice&) = default;
};

struct TrustStore {
    std::uint64_t version = 0;
    std::optional<TrustedDevice> device;

    friend bool operator==(const TrustStore&, const TrustStore&) = default;
};

// The marker of a protected secret in the file.
inline constexpr std::string_view kProtectedSecretPrefix = "dp1:";

// The stored store, with the secret opened. A missing, unreadable or damaged file, or a secret
// that does not open for this user, gives the empty store. A secret found in the clear is
// accepted and the file is saved again with it protected.
TrustStore load_trust_store(const AppFiles& files);

// The trusted phone's app version as the file holds it, without opening its secret or writing;
// empty without a folder, a readable file or a device in it.
std::string trusted_device_summary(const std::optional<std::filesystem::path>& app_data_dir);

// Replaces the whole file (version 1) with the device, or with "device": null. Errors:
// "cursor_link_no_app_data_dir", "cursor_link_trust_dir: ", "cursor_link_trust_protect: ",
// "cursor_link_trust_encode: " or "cursor_link_trust_write: " and the cause; a failed save leaves
// the earlier file as it was.
std::optional<std::string> save_trust_store(const AppFiles& files, const std::optional<TrustedDevice>& device);

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::TrustedDevice> {
    using T = vokta::cursor_link::TrustedDevice;
    static constexpr std::string_view name = "TrustedDevice";
    static constexpr auto fields = std::tuple{
        field("deviceKey", &T::device_key),
        field("secret", &T::secret),
        field("name", &T::name),
        field("appVersion", &T::app_version).with_default(),
        field("lastConnectedAt", &T::last_connected_at),
    };
};

template <>
struct vokta::json::Record<vokta::cursor_link::TrustStore> {
    using T = vokta::cursor_link::TrustStore;
    static constexpr std::string_view name = "TrustStore";
    static constexpr auto fields = std::tuple{
        field("version", &T::version).with_default(),
        field("device", &T::device),
    };
};
