#pragma once
// The export of the driver journal that the user hands to support: the newest 500 entries with
// the program's version and host in "export-<unix seconds>.json" beside the journal.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "platform/clock.hpp"

namespace vokta::journal {

struct JournalExportResult {
    std::string path;
    std::uint64_t count = 0;  // the entries written to `events`
};

inline constexpr std::string_view kExportSchema = "vokta-driver-diagnostics-v1";
inline constexpr std::string_view kExportPrivacyNote =
    "Driver lookup / verify / install / restore / AOA re-enumeration and cleanup events only. "
    "Contains no auth tokens, signing keys, screenshots, base maps or personal data.";

// Writes the export, replacing one of the same second, through a temporary file and a rename,
// so a failed export leaves no partial file. Fails with "create diagnostics dir: ",
// "encode export: " or "write export: " and the error's text.
std::expected<JournalExportResult, std::string> export_journal(
    const DriverJournal& journal, std::string_view app_version,
    const platform::WallClock& clock = platform::system_wall_clock());

}  // namespace vokta::journal

template <>
struct vokta::json::Record<vokta::journal::JournalExportResult> {
    using R = vokta::journal::JournalExportResult;
    static constexpr std::string_view name = "JournalExportResult";
    static constexpr auto fields = std::tuple{field("path", &R::path), field("count", &R::count)};
};
