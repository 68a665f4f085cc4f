#pragma once
// The check of a driver package in memory before it is staged for the helper or reused from the
// cache: hashes of the package, its INF and its catalogue against what was expected, and whether
// the INF names the target and declares a device interface. Every problem is a failed record.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/json/record.hpp"
#include "common/zip/zip_archive.hpp"

namespace vokta::core::drivers {

using common::last_path_component;
using common::ZipArchive;

// The most bytes an archive's members may declare in all before any is inflated.
inline constexpr std::uint64_t kMaxPackageContent = 64ull * 1024 * 1024;

struct DriverPackageExpectations {
    std::string hardware_id{};  // empty: not tested
    // Absent: taken from the package's manifest; present (even empty): used as given.
    std::optional<std::string> inf_sha256{};
    std::optional<std::string> cat_sha256{};
    std::optional<std::string> package_sha256{};
};

enum class VerificationStatus { pass, fail, skipped };

struct DriverPackageVerification {
    VerificationStatus inf_sha256 = VerificationStatus::fail;
    VerificationStatus cat_sha256 = VerificationStatus::fail;
    VerificationStatus package_sha256 = VerificationStatus::skipped;
    VerificationStatus hardware_id_match = VerificationStatus::fail;
    VerificationStatus authenticode = VerificationStatus::skipped;  // never checked here
    bool passed = false;
    std::optional<std::string> failure_reason{};
    std::optional<std::string> observed_inf_sha256{};
    std::optional<std::string> observed_cat_sha256{};
    std::optional<std::string> observed_package_sha256{};
    friend bool operator==(const DriverPackageVerification&, const DriverPackageVerification&) = default;
};

// Never fails as a call. `package` is the whole package file.
DriverPackageVerification verify_driver_package(std::string_view package, const DriverPackageExpectations& expected);

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

struct ArchiveMember {
    std::string name;
    std::string bytes;
};

// The one regular-file member whose name ends in `extension` (".inf", ".cat"; ASCII case
// ignored, folders included), or the failure reason: "missing"/"multiple" + extension, or
// "zip_read_failed:" + the reader's text when any entry does not open.
std::expected<ArchiveMember, std::string> read_single_member(const ZipArchive& archive, std::string_view extension);

// skipped for an absent or empty expectation; else pass when equal ignoring ASCII case.
VerificationStatus hash_status(const std::optional<std::string>& expected, std::string_view observed);

// The first regular-file entry named "manifest.json" in any folder and any ASCII case, parsed
// as JSON text; entries that do not open are passed over. Absent when none reads.
std::optional<std::string> find_manifest_text(const ZipArchive& archive);

}  // namespace vokta::core::drivers

template <>
struct vokta::json::Enum<vokta::core::drivers::VerificationStatus> {
    using E = vokta::core::drivers::VerificationStatus;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::pass, "pass"}, {E::fail, "fail"}, {E::skipped, "skipped"}};
};

template <>
struct vokta::json::Record<vokta::core::drivers::DriverPackageVerification> {
    using T = vokta::core::drivers::DriverPackageVerification;
    static constexpr std::string_view name = "DriverPackageVerification";
    static constexpr auto fields = std::tuple{
        vokta::json::field("infSha256", &T::inf_sha256),
        vokta::json::field("catSha256", &T::cat_sha256),
        vokta::json::field("packageSha256", &T::package_sha256),
        vokta::json::field("hardwareIdMatch", &T::hardware_id_match),
        vokta::json::field("authenticode", &T::authenticode),
        vokta::json::field("passed", &T::passed),
        vokta::json::field("failureReason", &T::failure_reason).skip_if_none(),
        vokta::json::field("observedInfSha256", &T::observed_inf_sha256).skip_if_none(),
        vokta::json::field("observedCatSha256", &T::observed_cat_sha256).skip_if_none(),
        vokta::json::field("observedPackageSha256", &T::observed_package_sha256).skip_if_none(),
    };
};
