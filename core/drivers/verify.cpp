#include "core/drivers/verify.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/utf8.hpp"
#include "core/api/signing.hpp"
#include "core/drivers/ascii.hpp"

namespace vokta::core::drivers {
namespace {

DriverPackageVerification early_failure(std::string reason, std::string package_hash) {
    DriverPackageVerification out;
    out.failure_reason = std::move(reason);
    out.observed_package_sha256 = std::move(package_hash);
    return out;
}

bool declares_too_much(const ZipArchive& archive) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        const std::uint64_t size = archive.declared_size(i);
        if (size > kMaxPackageContent - total) return true;
        total += size;
    }
    return false;
}

struct ManifestHashes {
    std::optional<std::string> inf_sha256;
    std::optional<std::string> cat_sha256;
    std::optional<std::string> package_sha256;
};

ManifestHashes manifest_hashes(const ZipArchive& archive) {
    ManifestHashes out;
    const auto text = find_manifest_text(archive);
    if (!text) return out;
    const auto parsed = json::parse(*text);
    if (!parsed || !parsed->is_object()) return out;
    const auto member = [&](std::string_view key) -> std::optional<std::string> {
        const auto found = parsed->find(key);
        if (found == parsed->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    out.inf_sha256 = member("inf_sha256");
    out.cat_sha256 = member("cat_sha256");
    out.package_sha256 = member("package_sha256");
    return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return api::signing::sha256_hex(bytes); }

std::expected<ArchiveMember, std::string> read_single_member(const ZipArchive& archive, std::string_view extension) {
    const std::size_t count = archive.entry_count();
    if (count == 0) return std::unexpected("missing" + std::string(extension));
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < count; ++i) {
        if (auto opened = archive.try_open(i); !opened) {
            return std::unexpected("zip_read_failed:" + opened.error());
        }
        if (!archive.is_regular_file(i)) continue;
        const std::string name = to_ascii_lower(archive.name(i));
        if (name.size() > 3 && name.ends_with(extension)) found.push_back(i);
    }
    if (found.empty()) return std::unexpected("missing" + std::string(extension));
    if (found.size() > 1) return std::unexpected("multiple" + std::string(extension));
    auto bytes = archive.read(found.front());
    if (!bytes) return std::unexpected("zip_read_failed:" + bytes.error());
    return ArchiveMember{archive.name(found.front()), std::move(*bytes)};
}

VerificationStatus hash_status(const std::optional<std::string>& expected, std::string_view observed) {
    if (!expected || expected->empty()) return VerificationStatus::skipped;
    return equals_ascii_ignoring_case(*expected, observed) ? VerificationStatus::pass : VerificationStatus::fail;
}

std::optional<std::string> find_manifest_text(const ZipArchive& archive) {
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        if (!archive.is_regular_file(i) || !archive.try_open(i)) continue;
        if (!equals_ascii_ignoring_case(last_path_component(archive.name(i)), "manifest.json")) {
            continue;
        }
        auto bytes = archive.read(i);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }
    return std::nullopt;
}

DriverPackageVerification verify_driver_package(std::string_view package, const DriverPackageExpectations& expected) {
    std::string package_hash = sha256_hex(package);
    const auto archive = ZipArchive::open(package);
    if (!archive) return early_failure("bad_zip", std::move(package_hash));
    if (declares_too_much(*archive)) {
        return early_failure("package_too_large", std::move(package_hash));
    }
    auto inf = read_single_member(*archive, ".inf");
    if (!inf) return early_failure(std::move(inf.error()), std::move(package_hash));
    auto cat = read_single_member(*archive, ".cat");
    if (!cat) return early_failure(std::move(cat.error()), std::move(package_hash));

    ManifestHashes settled = manifest_hashes(*archive);
    if (expected.inf_sha256) settled.inf_sha256 = expected.inf_sha256;
    if (expected.cat_sha256) settled.cat_sha256 = expected.cat_sha256;
    if (expected.package_sha256) settled.package_sha256 = expected.package_sha256;

    DriverPackageVerification out;
    out.observed_inf_sha256 = sha256_hex(inf->bytes);
    out.observed_cat_sha256 = sha256_hex(cat->bytes);
    out.inf_sha256 = hash_status(settled.inf_sha256, *out.observed_inf_sha256);
    out.cat_sha256 = hash_status(settled.cat_sha256, *out.observed_cat_sha256);
    out.package_sha256 = hash_status(settled.package_sha256, package_hash);
    out.observed_package_sha256 = std::move(package_hash);

    std::string inf_text = common::decode_utf8_lossy(inf->bytes);
    for (char& c : inf_text) c = ascii_upper(c);
    if (expected.hardware_id.empty()) {
        out.hardware_id_match = VerificationStatus::skipped;
    } else {
        out.hardware_id_match = inf_text.find(to_ascii_upper(expected.hardware_id)) != std::string::npos
                                    ? VerificationStatus::pass
                                    : VerificationStatus::fail;
    }
    const bool has_interface_guid = inf_text.find("DEVICEINTERFACEGUIDS") != std::string::npos;

    using enum VerificationStatus;
    if (out.inf_sha256 == fail) {
        out.failure_reason = "inf_sha256_mismatch";
    } else if (out.cat_sha256 == fail) {
        out.failure_reason = "cat_sha256_mismatch";
    } else if (out.package_sha256 == fail) {
        out.failure_reason = "package_sha256_mismatch";
    } else if (out.hardware_id_match == fail) {
        out.failure_reason = "hardware_id_not_in_inf";
    } else if (!has_interface_guid) {
        out.failure_reason = "winusb_interface_guid_missing";
    }
    out.passed = !out.failure_reason.has_value();
    return out;
}

}  // namespace vokta::core::drivers
