#include "desktop/account/app_update/installer_download.hpp"

#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "common/log/log.hpp"
#include "common/md5.hpp"
#include "common/utf8.hpp"
#include "core/api/request.hpp"
#include "platform/plain_file.hpp"
#include "platform/private_folder.hpp"

namespace vokta::app_update {
namespace {

constexpr std::string_view kLogTarget = "vokta_lib::app_update";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_digest(std::string_view expected, std::string_view actual) {
    if (expected.size() != actual.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (lower(expected[i]) != actual[i]) return false;
    }
    return true;
}

// Writes the body into the installer file as it arrives, digesting it on the way. The file is
// made new in a folder made new for this download, both the user's alone, so nobody else can
// put a link in its place, block its name or change it before it is launched.
class InstallerReceiver final : public core::api::transport::BodyReceiver {
public:
    InstallerReceiver(const std::filesystem::path& work_folder, const core::api::AppUpdateInfo& offer,
                      const DownloadPorts& ports)
        : work_folder_(work_folder), offer_(offer), ports_(ports) {}

    bool head(long status, const std::optional<std::string>& content_length) override {
        if (status >= 400) {
            failure = "update_download_failed";
            return false;
        }
        total_ = progress_total(content_length, offer_.size);
        if (!create_file()) {
            failure = "update_write_failed";
            return false;
        }
        opened = true;
        ports_.emit({.kind = "progress", .received = 0, .total = total_});
        return true;
    }

    bool piece(std::string_view bytes) override {
        if (cancelled()) return false;
        if (!file_ || !file_->write(bytes)) {
            failure = "update_write_failed";
            return false;
        }
        md5_.update(bytes);
        received += bytes.size();
        // Past the offered size the file can only fail its check: no need to take the rest.
        if (received > offer_.size) {
            too_long = true;
            return false;
        }
        ports_.emit({.kind = "progress", .received = received, .total = total_});
        return true;
    }

    [[nodiscard]] bool cancelled() const {
        return ports_.cancel != nullptr && ports_.cancel->load(std::memory_order_acquire);
    }

    bool close() {
        if (!file_) return true;
        const bool closed = file_->close().has_value();
        file_.reset();
        return closed;
    }

    // Everything this download made goes, a partial or failed installer with it.
    void discard() {
        if (folder.empty()) return;
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
        installer.clear();
    }

    std::string digest() { return md5_.finish_hex(); }

    std::optional<std::string> failure;
    std::filesystem::path folder;     // this download's own folder, once made
    std::filesystem::path installer;  // the installer file inside it
    bool opened = false;
    bool too_long = false;
    std::uint64_t received = 0;

private:
    bool create_file() {
        if (work_folder_.empty()) {
            VOKTA_LOG_WARN(kLogTarget, "no folder of the user's own for the update");
            return false;
        }
        auto made = platform::make_fresh_private_folder(work_folder_, "update-");
        if (!made) {
            VOKTA_LOG_WARN(kLogTarget, "update folder refused: " + made.error().text,
                           {"folder", work_folder_.string()});
            return false;
        }
        folder = std::move(*made);
        installer = folder / installer_file_name(offer_.version_name);
        auto created = platform::NewFile::create(installer);
        if (!created) return false;
        file_.emplace(std::move(*created));
        return true;
    }

    const std::filesystem::path& work_folder_;
    const core::api::AppUpdateInfo& offer_;
    const DownloadPorts& ports_;
    std::optional<platform::NewFile> file_;
    common::StreamingMd5 md5_;
    std::uint64_t total_ = 0;
};

// The download's code on failure; none once the installer is whole and verified.
std::optional<std::string> fetch_and_verify(core::api::ApiClient& client, const core::api::AppUpdateInfo& offer,
                                            const DownloadPorts& ports, InstallerReceiver& receiver) {
    const auto outcome = core::api::client::download_streamed(client, offer.url, receiver, ports.cancel);
    const bool closed = receiver.close();
    if (!outcome) return "update_download_failed";
    if (receiver.failure) return receiver.failure;
    if (receiver.too_long) return "update_size_mismatch";
    if (outcome->read_error || receiver.cancelled()) return "update_download_failed";
    if (!receiver.opened || !closed) return "update_write_failed";
    if (receiver.received != offer.size) return "update_size_mismatch";
    if (!same_digest(offer.md5, receiver.digest())) return "update_md5_mismatch";
    return std::nullopt;
}

}  // namespace

std::string installer_file_name(std::string_view version_name) {
    std::string name = "Vokta-";
    for (std::size_t pos = 0; pos < version_name.size();) {
        const common::Utf8Char c = common::decode_utf8_char(version_name, pos);
        const char32_t cp = c.code_point;
        const bool kept = c.valid && ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
                                      (cp >= '0' && cp <= '9') || cp == '-' || cp == '.');
        name += kept ? static_cast<char>(cp) : '_';
        pos += c.length;
    }
    return name + "-setup.exe";
}

std::uint64_t progress_total(const std::optional<std::string>& content_length, std::uint64_t expected_size) {
    if (!content_length) return expected_size;
    std::string_view digits = *content_length;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return expected_size;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : digits) {
        if (c < '0' || c > '9') return expected_size;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) return expected_size;
        value = value * 10 + digit;
    }
    return value;
}

bool is_verifiable(const core::api::AppUpdateInfo& offer) {
    if (offer.size == 0 || offer.md5.size() != 32) return false;
    for (const char c : offer.md5) {
        if (!is_hex(c)) return false;
    }
    return true;
}

void download_worker(core::api::ApiClient& client, const core::api::AppUpdateInfo& offer,
                     const std::filesystem::path& work_folder, const DownloadPorts& ports) {
    const auto fail = [&](const std::string& code) {
        VOKTA_LOG_WARN(kLogTarget, "update download failed", {"code", code});
        ports.emit({.kind = "error", .code = code});
    };
    // Nothing that cannot be verified is downloaded, let alone launched.
    if (!is_verifiable(offer)) {
        fail("update_unverified");
        return;
    }
    InstallerReceiver receiver(work_folder, offer, ports);
    if (const auto code = fetch_and_verify(client, offer, ports, receiver)) {
        receiver.discard();
        fail(*code);
        return;
    }
    const std::filesystem::path installer = receiver.installer;
    VOKTA_LOG_INFO(kLogTarget, "update downloaded and verified", {"dest", installer.string()});
    ports.emit({.kind = "done", .received = offer.size, .total = offer.size});
    std::this_thread::sleep_for(ports.pause_before_launch);
    if (receiver.cancelled()) {
        receiver.discard();
        return;
    }
    // Launched only while the folder is still the user's alone: the file is then the one verified.
    const auto launch = [&]() -> std::expected<void, platform::LaunchFailure> {
        for (const auto& check :
             {platform::check_private_folder(receiver.folder), platform::check_private_file(installer)}) {
            if (!check) return std::unexpected(platform::LaunchFailure{.text = check.error().text});
        }
        return ports.launch(installer);
    };
    if (auto launched = launch(); !launched) {
        const std::string code = launched.error().cancelled_by_user ? "uac_cancelled" : "launch_failed";
        VOKTA_LOG_WARN(kLogTarget, "failed to launch update installer", {"code", code});
        ports.emit({.kind = "error", .code = code});
        return;
    }
    ports.stop_hid_session();
    ports.exit_application(0);
}

}  // namespace vokta::app_update
