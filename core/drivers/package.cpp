#include "core/drivers/package.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "core/api/request.hpp"
#include "core/drivers/ascii.hpp"
#include "core/drivers/package_key.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/private_folder.hpp"

namespace vokta::core::drivers {
namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t cut = text.find(separator);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

bool is_hex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// `prefix` followed by exactly `digits` upper-case hex digits.
bool is_field(std::string_view part, std::string_view prefix, std::size_t digits) {
    return part.size() == prefix.size() + digits && part.starts_with(prefix) && is_hex(part.substr(prefix.size()));
}

std::string path_text(const fs::path& path) { return common::decode_utf8_lossy(path.string()); }

std::optional<std::string> optional_text(const json::Value& dossier, std::initializer_list<std::string_view> path) {
    const std::string* text = dossier_text(dossier, path);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The manifest's "signature_status" when it is a text.
std::optional<std::string> manifest_signature_status(std::string_view package) {
    const auto archive = ZipArchive::open(package);
    if (!archive) return std::nullopt;
    const auto text = find_manifest_text(*archive);
    if (!text) return std::nullopt;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto found = parsed->find("signature_status");
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

DriverPackageVerification all_skipped() {
    using enum VerificationStatus;
    return DriverPackageVerification{.inf_sha256 = skipped,
                                     .cat_sha256 = skipped,
                                     .package_sha256 = skipped,
                                     .hardware_id_match = skipped,
                                     .authenticode = skipped,
                                     .passed = true};
}

api::ApiError stage_failure(std::string message) {
    api::ApiError error = api_error_code("driver_package_stage_failed");
    error.message = std::move(message);
    return error;
}

}  // namespace

PackageFolders PackageFolders::from_platform() {
    return {.program_data = platform::program_data(),
            .local_app_data = platform::local_app_data(),
            .temp = platform::temp()};
}

bool is_single_target(std::string_view hardware_id, std::string_view match_scope) {
    const auto halves = split(hardware_id, '\\');
    if (halves.size() != 2 || halves[0] != "USB") return false;
    const auto parts = split(halves[1], '&');
    if (match_scope == "interface") {
        return parts.size() == 3 && is_field(parts[0], "VID_", 4) && is_field(parts[1], "PID_", 4) &&
               is_field(parts[2], "MI_", 2);
    }
    if (match_scope == "device") {
        return parts.size() == 2 && is_field(parts[0], "VID_", 4) && is_field(parts[1], "PID_", 4);
    }
    return false;
}

std::optional<fs::path> driver_cache_dir(const PackageFolders& folders) {
    const auto environment = platform::env();
    if (auto own = environment->get("VOKTA_DRIVER_CACHE_DIR"); own && !own->empty()) {
        return fs::path(*own);
    }
    if (folders.program_data) return *folders.program_data / "Vokta" / "driver-cache";
    return std::nullopt;
}

std::optional<fs::path> cached_package_path(std::string_view key, const PackageFolders& folders) {
    auto root = driver_cache_dir(folders);
    if (!root) return std::nullopt;
    return *root / std::string(key) / "package.zip";
}

std::optional<std::string> read_cached_package(std::string_view key, const PackageFolders& folders) {
    if (key.empty()) return std::nullopt;
    const auto path = cached_package_path(key, folders);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) return std::nullopt;
    const auto size = fs::file_size(*path, error);
    if (error || size > kMaxPackageContent) return std::nullopt;
    auto bytes = platform::read_file(*path);
    if (!bytes || bytes->size() > kMaxPackageContent) return std::nullopt;
    return std::move(*bytes);
}

DriverPackageExpectations build_package_expectations(std::string_view target_hardware_id,
                                                     const DriverPackagePayload& payload) {
    return {.hardware_id = std::string(target_hardware_id),
            .inf_sha256 = payload.inf_sha256,
            .cat_sha256 = payload.cat_sha256,
            .package_sha256 = payload.package_sha256};
}

std::string sanitize_path_component(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        out += kept ? c : '_';
        // One "_" per character: a multi-byte character is taken whole.
        at += kept ? 1 : common::decode_utf8_char(text, at).length;
    }
    return out;
}

api::ApiResult<std::string> stage_driver_package(std::string_view key, std::string_view bytes,
                                                 const PackageFolders& folders) {
    const auto& root = folders.local_app_data ? folders.local_app_data : folders.temp;
    if (!root) return std::unexpected(stage_failure("no staging dir"));
    const std::string levels[] = {"Vokta", "driver-helper", "packages", sanitize_path_component(key)};
    const fs::path wanted = *root / levels[0] / levels[1] / levels[2] / levels[3];
    // The elevated helper installs what lies here, so no other user may swap it: every level is
    // the user's alone and none is a link.
    const auto folder = platform::OwnFolder::open(*root, levels);
    if (!folder) {
        return std::unexpected(
            stage_failure("create package staging dir " + path_text(wanted) + ": " + folder.error().text));
    }
    const fs::path file = folder->path() / "package.zip";
    if (auto written = folder->replace_file("package.zip", bytes); !written) {
        return std::unexpected(
            stage_failure("write package staging file " + path_text(file) + ": " + written.error().text));
    }
    return path_text(file);
}

api::ApiResult<DriverInstallPlan> resolve_driver_package(api::ApiClient& client, const DriverPlanRequest& request,
                                                         std::string_view language, const PackageFolders& folders) {
    const json::Value& dossier = request.dossier;
    const std::string* raw_id = dossier_text(dossier, {"target", "hardware_id"});
    const std::string target(raw_id ? common::trim(*raw_id) : std::string_view{});
    const std::string* scope = dossier_text(dossier, {"target", "match_scope"});
    if (target.empty() || !is_single_target(to_ascii_upper(target), scope ? *scope : std::string("interface"))) {
        return std::unexpected(api_error_code("driver_no_interface_target"));
    }

    DriverInstallPlan plan;
    plan.package_key = driver_package_key(dossier);
    plan.target_hardware_id = target;
    const auto current_service = optional_text(dossier, {"selected_interface", "current_service"});
    plan.interface = {
        .instance_id = request.instance_id,
        .hardware_id = target,
        .function_label = optional_text(dossier, {"selected_interface", "function_label"}),
        .current_service = current_service,
        .current_inf = request.current_inf,
    };
    plan.recovery_point = {
        .instance_id = request.instance_id,
        .hardware_id = target,
        .original_service = current_service,
        .original_inf = request.current_inf,
        .original_driver_state =
            optional_text(dossier, {"selected_interface", "current_driver_state"}).value_or("needs_winusb_binding"),
    };

    if (auto cached = read_cached_package(plan.package_key, folders)) {
        auto verification = verify_driver_package(*cached, {.hardware_id = target});
        if (verification.passed) {
            // The cache is the installer's and shared, so the elevated helper takes the verified
            // bytes only from the user's own staging folder, checked against their hash, as it
            // does a downloaded package.
            auto staged = stage_driver_package(plan.package_key, *cached, folders);
            if (!staged) return std::unexpected(std::move(staged.error()));
            plan.source = DriverPlanSource::cache;
            plan.verification = std::move(verification);
            plan.signature_status = manifest_signature_status(*cached);
            plan.package_zip_path = std::move(*staged);
            plan.ready = true;
            return plan;
        }
    }

    auto outcome = client::lookup_driver_package(client, dossier, language);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (auto* pending = std::get_if<LookupPending>(&*outcome)) {
        plan.source = DriverPlanSource::server_pending;
        plan.verification = all_skipped();
        plan.request_id = std::move(pending->request_id);
        return plan;
    }
    const DriverPackagePayload& payload = std::get<LookupReady>(*outcome).payload;
    if (!payload.download_url) return std::unexpected(api_error_code("driver_package_no_url"));
    auto download = api::client::download_bytes(client, *payload.download_url, kMaxPackageContent);
    if (!download) return std::unexpected(std::move(download.error()));
    auto verification = verify_driver_package(download->bytes, build_package_expectations(target, payload));
    if (!verification.passed) {
        return std::unexpected(api_error_code("driver_package_verification_failed"));
    }
    auto staged = stage_driver_package(plan.package_key, download->bytes, folders);
    if (!staged) return std::unexpected(std::move(staged.error()));

    plan.source = DriverPlanSource::cloud;
    plan.verification = std::move(verification);
    plan.signature_status = payload.signature_status;
    plan.expires_in_seconds = payload.expires_in_seconds;
    plan.package_zip_path = std::move(*staged);
    plan.ready = true;
    return plan;
}

std::string_view source_text(DriverPlanSource source) {
    switch (source) {
        case DriverPlanSource::cache: return "cache";
        case DriverPlanSource::cloud: return "cloud";
        case DriverPlanSource::server_pending: return "server_pending";
    }
    return "server_pending";
}

}  // namespace vokta::core::drivers
