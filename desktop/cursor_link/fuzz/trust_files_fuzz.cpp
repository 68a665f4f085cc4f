// Feeds arbitrary bytes as the trusted-phone file and as the desktop id file, and checks what the
// callers rely on: loading never fails loudly, a loaded phone saves and loads back unchanged with
// its secret never in the clear on disk, and the desktop id is either the stored text trimmed or
// a fresh lowercase version 4 id that is then kept. The same bytes are also the shipped app's
// version file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "common/uuid.hpp"
#include "desktop/cursor_link/bundled_app.hpp"
#include "desktop/cursor_link/desktop_id.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "platform/atomic_file.hpp"
#include "platform/private_folder.hpp"
#include <map>
#include <mutex>
#include "platform/uuid.hpp"
#include "common/json/decode.hpp"

namespace {

using namespace vokta::cursor_link;
namespace credentials = vokta::platform::credentials;

// The fuzzing build has no test doubles: a bare in-memory key store for the protection key.
class MemoryStore final : public credentials::CredentialStore {
protected:
    credentials::CredentialResult<std::string> read_secret(const credentials::CredentialName& name) override {
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(name.target());
        if (found == values_.end()) {
            return std::unexpected(credentials::CredentialError{credentials::CredentialErrorKind::NoEntry, "none"});
        }
        return found->second;
    }
    credentials::CredentialResult<void> write_secret(const credentials::CredentialName& name,
                                                     std::string_view secret) override {
        const std::lock_guard lock(mutex_);
        values_[name.target()] = std::string(secret);
        return {};
    }
    credentials::CredentialResult<void> remove_secret(const credentials::CredentialName& name) override {
        const std::lock_guard lock(mutex_);
        values_.erase(name.target());
        return {};
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "cursor link files fuzz: %s\n", what);
        std::abort();
    }
}

const AppFiles& files() {
    static const AppFiles instance = [] {
        const auto folder = vokta::platform::make_private_temp_folder("vokta-cursor-link-fuzz-");
        require(folder.has_value(), "no private scratch folder");
        return AppFiles{*folder,
                        vokta::platform::data_protection::user_data_protection(
                            std::make_shared<MemoryStore>(), vokta::platform::system_random(), "com.merzo.vokta"),
                        &vokta::platform::system_random()};
    }();
    return instance;
}

void put(const char* name, std::string_view bytes) {
    std::ofstream(*files().app_data_dir / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void check_trust(std::string_view bytes) {
    put(kTrustFile, bytes);
    const TrustStore loaded = load_trust_store(files());
    if (!loaded.device) {
        return;
    }
    const std::string secret = loaded.device->secret;
    require(!save_trust_store(files(), loaded.device).has_value(), "a loaded phone does not save");
    const auto text = vokta::platform::read_file(*files().app_data_dir / kTrustFile);
    require(text.has_value(), "the saved file cannot be read");
    const auto raw = vokta::json::decode_text<TrustStore>(*text);
    require(raw && raw->device && raw->device->secret.starts_with(kProtectedSecretPrefix) &&
                (secret.empty() || raw->device->secret.find(secret) == std::string::npos),
            "a clear secret on disk");
    const TrustStore again = load_trust_store(files());
    require(again.version == 1 && again.device == loaded.device, "a saved phone loads back changed");
}

void check_id(std::string_view bytes) {
    put(kDesktopIdFile, bytes);
    const auto id = desktop_instance_id(files());
    require(id.has_value(), "no desktop id from a writable folder");
    const std::string_view trimmed = vokta::common::trim(bytes);
    require(*id == trimmed || vokta::common::is_uuid_v4(*id), "an id that is neither kept nor new");
    require(desktop_instance_id(files()) == id, "the id changes between calls");
}

}  // namespace

// The shipped app's resource file: its version is the trimmed name or the unknown version, never
// blank and never with white space around it.
void check_bundled_app(std::string_view bytes) {
    const std::string version = bundled_app_version_of(bytes);
    require(!version.empty(), "a blank bundled app version");
    require(vokta::common::trim(version) == version, "white space around the bundled app version");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_trust(bytes);
    check_id(bytes);
    check_bundled_app(bytes);
    return 0;
}
