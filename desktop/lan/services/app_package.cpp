#include "desktop/lan/services/app_package.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "common/json/value.hpp"
#include "common/text.hpp"
#include "desktop/lan/services/lan_server_exchange.hpp"
#include "desktop/lan/services/lan_server_http.hpp"
#include "desktop/lan/services/lan_server_routes.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::lan_upload {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFilePiece = 64 * 1024;

bool is_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The file's SHA-256 in lower-case hex; none on a read error.
std::optional<std::string> file_sha256(const platform::ReadOnlyFile& file) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(kFilePiece);
    for (std::uint64_t offset = 0;;) {
        const auto got = file.read_at(offset, buffer);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        if (EVP_DigestUpdate(digest.get(), buffer.data(), *got) != 1) return std::nullopt;
        offset += *got;
    }
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), out.data(), &length) != 1) return std::nullopt;
    return common::hex_encode(std::span<const std::uint8_t>(out.data(), length));
}

bool starts_with_zip_signature(const platform::ReadOnlyFile& file) {
    std::array<char, 4> head{};
    const auto got = file.read_at(0, head);
    return got && *got == head.size() && head == std::array<char, 4>{'P', 'K', '\x03', '\x04'};
}

}  // namespace

BundledApp bundled_app_of(std::string_view document) {
    BundledApp app;
    const auto parsed = json::parse(document);
    if (!parsed || !parsed->is_object()) return app;
    if (const auto name = parsed->find("versionName"); name != parsed->end() && name->is_string()) {
        const std::string_view trimmed = common::trim(name->get_ref<const std::string&>());
        if (!trimmed.empty()) app.version = std::string(trimmed);
    }
    if (const auto digest = parsed->find("sha256"); digest != parsed->end() && digest->is_string()) {
        std::string text = lower(common::trim(digest->get_ref<const std::string&>()));
        if (is_hex_digest(text)) app.sha256 = std::move(text);
    }
    return app;
}

BundledApp read_bundled_app(const std::optional<fs::path>& file) {
    if (!file) return {};
    const auto text = platform::read_file(*file);
    return text ? bundled_app_of(*text) : BundledApp{};
}

std::string file_name_version(std::string_view version) {
    if (version.empty()) return "0.0.0";
    for (const char c : version) {
        const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                          c == '_' || c == '-';
        if (!kept) return "0.0.0";
    }
    return std::string(version);
}

PackageSearch installed_package_search(const platform::Environment& environment,
                                       const platform::InstallLocations& locations) {
    PackageSearch search;
    search.candidates = platform::installed_file_candidates(kPackageVariable, kPackageFile, environment, locations);
    search.app = read_bundled_app(platform::find_installed_file(std::nullopt, kBundledAppFile,
                                                                platform::names_regular_file, environment, locations));
    return search;
}

PackageSearch installed_package_search() {
    return installed_package_search(*platform::env(), platform::install_locations());
}

bool is_zip_file(const fs::path& path) {
    const auto file = platform::ReadOnlyFile::open(path);
    return file && starts_with_zip_signature(*file);
}

bool PackageVerdicts::verdict(const fs::path& path, const platform::ReadOnlyFile& file, const std::string& digest) {
    const auto known = verdicts_.find(path);
    if (known != verdicts_.end() && known->second.identity == file.identity() && known->second.digest == digest) {
        return known->second.good;
    }
    ++hashes_;
    const auto actual = file_sha256(file);
    const bool good = actual && *actual == digest;
    // A read error says nothing of the file's bytes: it is hashed again next time.
    if (actual) verdicts_.insert_or_assign(path, Verdict{file.identity(), digest, good});
    return good;
}

std::optional<OpenPackage> PackageVerdicts::open(const PackageSearch& search) {
    if (!search.app.sha256) return std::nullopt;
    for (const auto& candidate : search.candidates) {
        auto file = platform::ReadOnlyFile::open(candidate);
        if (!file || !starts_with_zip_signature(*file)) continue;
        {
            const std::scoped_lock lock(mutex_);
            if (!verdict(candidate, *file, *search.app.sha256)) continue;
        }
        const std::uint64_t size = file->identity().size;
        return OpenPackage{.path = candidate, .file = std::move(*file), .size = size};
    }
    return std::nullopt;
}

std::string download_page_url(std::string_view base_url) {
    std::string_view base = common::trim(base_url);
    while (base.ends_with('/')) base.remove_suffix(1);
    if (base.ends_with("/api/v1")) base.remove_suffix(std::string_view("/api/v1").size());
    return std::string(base) + "/d/mobile/";
}

std::string access_time_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(floor<nanoseconds>(time - day));
    std::string fraction = std::to_string(clock.subseconds().count() + 1'000'000'000).substr(1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return std::string(text) + fraction + " +00:00:00";
}

void serve_package(Exchange& exchange, RouteContext& context) {
    json::Value access = json::Value::object();
    access["at"] = access_time_text(context.services.wall_clock->now());
    access["generation"] = context.services.lan ? context.services.lan->generation() : 0;
    context.emit(kApkAccessEvent, json::to_string(access));

    const PackageSearch search = context.services.package_search ? context.services.package_search() : PackageSearch{};
    auto package = context.services.package_verdicts->open(search);
    if (!package) {
        exchange.respond_json(404, error_body("apk_unavailable"));
        return;
    }
    const HeaderList headers{{"Content-Type", "application/vnd.android.package-archive"},
                             {"Content-Disposition",
                              "attachment; filename=\"vokta-" + file_name_version(search.app.version) + ".apk\""}};
    std::uint64_t sent = 0;
    (void)exchange.respond_stream(200, headers, package->size, [&](char* buffer, std::size_t capacity) {
        const auto got = package->file.read_at(sent, std::span<char>(buffer, capacity));
        sent += got ? *got : 0;
        return got ? *got : std::size_t{0};
    });
}

}  // namespace vokta::lan_upload
