#include "desktop/diagnostics/feedback/bundle.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/build_info.hpp"
#include "common/json/value.hpp"
#include "common/text.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "desktop/diagnostics/feedback/zip_writer.hpp"
#include "platform/file_ops.hpp"
#include "platform/host.hpp"

namespace vokta::feedback {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrivacyNote =
    "Diagnostic logs / calibration data / driver audit trail only. Auth tokens and signing keys are stored in the "
    "OS keyring, never in this directory, so they are structurally excluded from this bundle.";
constexpr std::string_view kTrustFile = "cursor-link-trust.json";
constexpr std::size_t kTagLimit = 48;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool excluded(std::string_view name, std::span<const std::string_view> exclusions) {
    const auto dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
    for (const std::string_view pattern : exclusions) {
        const std::string_view wanted = pattern.starts_with("*.") ? pattern.substr(2) : pattern;
        if (wanted.size() == extension.size() &&
            std::equal(wanted.begin(), wanted.end(), extension.begin(),
                       [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) {
            return true;
        }
    }
    return false;
}

// True when the path starts with every component of the prefix.
bool under(const fs::path& path, const fs::path& prefix) {
    auto it = path.begin();
    for (const auto& component : prefix) {
        if (component.empty()) continue;
        if (it == path.end() || *it != component) return false;
        ++it;
    }
    return true;
}

// At most `limit` bytes of the file; none when it cannot be read, or when a link or anything but
// a regular file has taken its place since the walk.
std::optional<std::string> read_at_most(const fs::path& path, std::uint64_t limit) {
    auto bytes = platform::read_file_prefix(path, limit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::string manifest_text(std::uint64_t written, const std::vector<std::string>& skipped, std::string_view tag,
                          std::uint64_t size_cap) {
    json::Value skipped_names = json::Value::array();
    for (const auto& name : skipped) skipped_names.push_back(json::Value(name));
    return json::to_string_pretty(json::map_object({
        {"appVersion", json::Value(std::string(common::kAppVersion))},
        {"arch", json::Value(std::string(platform::host_arch_name()))},
        {"fileCount", json::Value(written)},
        {"generatedAt", json::Value(now_iso8601())},
        {"platform", json::Value(std::string(platform::host_platform_name()))},
        {"privacyNote", json::Value(std::string(kPrivacyNote))},
        {"schema", json::Value(std::string("vokta-log-upload-v1"))},
        {"sizeCapBytes", json::Value(size_cap)},
        {"skipped", std::move(skipped_names)},
        {"tag", json::Value(std::string(tag))},
    }));
}

}  // namespace

void collect_files(const fs::path& folder, std::string_view prefix, std::span<const std::string_view> exclusions,
                   std::vector<BundleEntry>& out) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return;
        const fs::directory_entry& entry = *entries;
        const std::string file_name = entry.path().filename().string();
        if (!common::is_valid_utf8(file_name)) continue;
        const std::string name = prefix.empty() ? file_name : std::string(prefix) + "/" + file_name;
        if (excluded(name, exclusions)) continue;
        std::error_code status_error;
        const fs::file_status status = entry.symlink_status(status_error);
        if (status_error || fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            collect_files(entry.path(), name, exclusions, out);
        } else if (fs::is_regular_file(status)) {
            out.push_back(BundleEntry{entry.path(), name});
        }
    }
}

std::vector<BundleEntry> collect_app_data(const fs::path& app_data) {
    constexpr std::string_view kExclusions[] = {"*.zip", "*.tmp"};
    std::vector<BundleEntry> entries;
    collect_files(app_data, "", kExclusions, entries);
    std::erase_if(entries, [](const BundleEntry& entry) {
        return entry.name.find('/') == std::string::npos && entry.name.starts_with(kTrustFile);
    });
    return entries;
}

std::string sanitize_tag(const std::optional<std::string>& tag, std::string_view default_tag) {
    std::string kept;
    if (tag) {
        for (const char c : common::trim(*tag)) {
            if (kept.size() == kTagLimit) break;
            const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 c == '.' || c == '-' || c == '_';
            if (allowed) kept += c;
        }
    }
    return kept.empty() ? std::string(default_tag) : kept;
}

void order_by_priority(std::vector<BundleEntry>& entries, std::span<const std::string> priority) {
    if (priority.empty()) return;
    auto rank = [&](const BundleEntry& entry) {
        for (std::size_t i = 0; i < priority.size(); ++i) {
            if (under(entry.path, fs::path(priority[i]))) return i;
        }
        return priority.size();
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const BundleEntry& a, const BundleEntry& b) { return rank(a) < rank(b); });
}

core::api::ApiResult<std::string> build_bundle_zip(std::span<const BundleEntry> entries, std::string_view tag,
                                                   std::uint64_t size_cap) {
    auto writer = ZipWriter::create();
    if (!writer) return std::unexpected(core::api::ApiError{.code = "zip_failed", .message = writer.error()});
    std::uint64_t total = 0;
    std::uint64_t written = 0;
    std::vector<std::string> skipped;
    for (const auto& entry : entries) {
        const std::uint64_t room = size_cap - std::min(total, size_cap);
        if (const auto length = platform::file_length(entry.path); length && *length > room) {
            skipped.push_back(entry.name);
            continue;
        }
        // One byte past the room tells a file that outgrew it, also when its length was unknown.
        auto bytes = read_at_most(entry.path, room == std::numeric_limits<std::uint64_t>::max() ? room : room + 1);
        if (!bytes || bytes->size() > room) {
            skipped.push_back(entry.name);
            continue;
        }
        const std::uint64_t read = bytes->size();
        if (!writer->add(entry.name, std::move(*bytes))) {
            skipped.push_back(entry.name);
            continue;
        }
        ++written;
        total += read;
    }
    (void)writer->add("manifest.json", manifest_text(written, skipped, tag, size_cap));
    auto archive = writer->finish();
    if (!archive) return std::unexpected(core::api::ApiError{.code = "zip_failed", .message = archive.error()});
    return std::move(*archive);
}

std::string now_iso8601() {
    return common::format_rfc3339(std::chrono::system_clock::now(), common::SecondFraction::nanos);
}

std::string file_stamp() {
    // Cut from the RFC 3339 text, so the stamp keeps its four-digit year like the time line.
    const std::string text = common::format_rfc3339(std::chrono::system_clock::now(), common::SecondFraction::none);
    return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2) + "-" + text.substr(11, 2) + text.substr(14, 2) +
           text.substr(17, 2);
}

std::string default_title() {
    return fmt::format("{}_{}_{}", platform::host_platform_name(), common::kAppVersion, file_stamp());
}

}  // namespace vokta::feedback
