#pragma once
// The log bundle: the application data folder's files packed into one in-memory ZIP with a
// manifest, under a size cap on the files' content.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/error.hpp"

namespace vokta::feedback {

inline constexpr std::uint64_t kSizeCapBytes = 20'971'520;
inline constexpr std::string_view kDefaultLogTag = "AppLogs";

struct BundleEntry {
    std::filesystem::path path;  // where the file is
    std::string name;            // its archive name: relative, "/"-joined, valid UTF-8
    friend bool operator==(const BundleEntry&, const BundleEntry&) = default;
};

// Appends the files of the folder tree, depth first in listing order. Patterns are "*.ext":
// an archive name whose text after its last dot (the whole name without one) is ext, in any
// ASCII case, is left out, a folder with everything in it. Links and names that are not UTF-8
// are passed over; an unreadable folder contributes nothing.
void collect_files(const std::filesystem::path& folder, std::string_view prefix,
                   std::span<const std::string_view> exclusions, std::vector<BundleEntry>& out);

// The application data folder's files as the log bundle takes them: no "*.zip" or "*.tmp", and
// no top-level "cursor-link-trust.json*" (the trusted phone's secret and its copies).
std::vector<BundleEntry> collect_app_data(const std::filesystem::path& app_data);

// Trimmed, only A-Z a-z 0-9 . - _ kept, at most 48 of them; the default when none is left.
std::string sanitize_tag(const std::optional<std::string>& tag, std::string_view default_tag);

// Stable: entries under the first priority path they fall under (by whole path components)
// first, in priority order; the rest after them in their walk order.
void order_by_priority(std::vector<BundleEntry>& entries, std::span<const std::string> priority);

// The archive of the entries that fit the cap and "manifest.json" last; a file whose length
// cannot be asked is read at most one byte past the room left, and skipped when it passes it.
// Fails "zip_failed" only when the archive cannot be finished.
core::api::ApiResult<std::string> build_bundle_zip(std::span<const BundleEntry> entries, std::string_view tag,
                                                   std::uint64_t size_cap);

// 2026-12-14T17:55:00.123456789Z, held to the years 0000 to 9999 like common::format_rfc3339.
std::string now_iso8601();
// 20261214-175500: the UTC time in whole seconds, a hyphen its only separator.
std::string file_stamp();
// The build's platform name, the version and the stamp: linux_0.10.3100_20261214-175500.
std::string default_title();

}  // namespace vokta::feedback
