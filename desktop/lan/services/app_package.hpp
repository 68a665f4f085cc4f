#pragma once
// The companion phone app's Android package that the installation ships: where it may be, the
// digest it must have (from "resources/bundled-app.json"), the version named in its download,
// and the cloud's download page.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/installed_file.hpp"
#include "platform/read_only_file.hpp"

namespace vokta::lan_upload {

class Exchange;
struct RouteContext;

inline constexpr std::string_view kBundledAppFile = "resources/bundled-app.json";
inline constexpr std::string_view kPackageFile = "resources/vokta.apk";
inline constexpr std::string_view kPackageVariable = "VOKTA_APK_PATH";
inline constexpr std::string_view kApkAccessEvent = "vokta://lan-apk-access";

// What bundled-app.json says of the package.
struct BundledApp {
    std::string version = "0.0.0";       // "versionName" trimmed; "0.0.0" when missing or blank
    std::optional<std::string> sha256;   // 64 hex digits, lower-cased; none: no package is trusted
};

BundledApp bundled_app_of(std::string_view document);
// The installed file's; a missing or unreadable file gives the defaults.
BundledApp read_bundled_app(const std::optional<std::filesystem::path>& file);

// The version as it goes into the download's file name: kept when made of [0-9A-Za-z._-] only
// and not empty, else "0.0.0".
std::string file_name_version(std::string_view version);

struct PackageSearch {
    std::vector<std::filesystem::path> candidates;  // in the order they are tried
    BundledApp app;
};

// `VOKTA_APK_PATH`, the resource folder's copy, the program folder's "resources/vokta.apk".
PackageSearch installed_package_search(const platform::Environment& environment,
                                       const platform::InstallLocations& locations);
PackageSearch installed_package_search();

// Whether the file opens and starts with the ZIP signature 50 4B 03 04.
bool is_zip_file(const std::filesystem::path& path);

// The package, opened: its bytes are served through the handle whose file was checked.
struct OpenPackage {
    std::filesystem::path path;
    platform::ReadOnlyFile file;
    std::uint64_t size = 0;
};

// What the candidates were found to be, each kept under the identity of the file found and the
// digest it was held against: a package is hashed once while it stays the same file, and again
// when it is replaced or written (or bundled-app.json names another digest). Phones may ask
// for the package as often as they like; each request only opens the file and compares.
class PackageVerdicts {
public:
    // The first candidate that is a ZIP file with the expected SHA-256.
    std::optional<OpenPackage> open(const PackageSearch& search);
    // Files hashed so far.
    std::uint64_t hashes() const { return hashes_.load(); }

private:
    struct Verdict {
        platform::FileStamp identity;
        std::string digest;  // the one expected
        bool good = false;
    };
    bool verdict(const std::filesystem::path& path, const platform::ReadOnlyFile& file, const std::string& digest);

    // Held for the look-up and any hash after it, so that requests arriving together wait for
    // one hash instead of each making its own; taken alone. A map entry per candidate path.
    std::mutex mutex_;
    std::map<std::filesystem::path, Verdict> verdicts_;
    std::atomic<std::uint64_t> hashes_{0};
};

// The cloud's download page for a base URL: trimmed, trailing "/" gone, one "/api/v1" off,
// then "/d/mobile/".
std::string download_page_url(std::string_view base_url);

// "YYYY-MM-DD HH:MM:SS.f +00:00:00", the fraction with as few digits as it needs (one at least).
std::string access_time_text(std::chrono::system_clock::time_point time);

// GET "/app/vokta.apk".
void serve_package(Exchange& exchange, RouteContext& context);

}  // namespace vokta::lan_upload
