#include "desktop/drivers/journal/journal_export.hpp"

#include <chrono>

#include "common/json/decode.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "desktop/drivers/journal/journal_folder.hpp"
#include "platform/atomic_file.hpp"
#include "platform/host.hpp"

namespace vokta::journal {
namespace {

json::Value export_object(const std::vector<DriverJournalEntry>& entries, std::string_view app_version,
                          common::SystemTime generated_at) {
    json::Value events = json::Value::array();
    for (const auto& entry : entries) {
        json::Value event = journal_value(entry);
        json::sort_keys(event);
        events.push_back(std::move(event));
    }
    return json::map_object({
        {"appVersion", std::string(app_version)},
        {"arch", std::string(platform::host_arch_name())},
        {"events", std::move(events)},
        {"generatedAt", common::format_rfc3339(generated_at, common::SecondFraction::nanos)},
        {"platform", std::string(platform::host_platform_name())},
        {"privacyNote", std::string(kExportPrivacyNote)},
        {"schema", std::string(kExportSchema)},
    });
}

}  // namespace

std::expected<JournalExportResult, std::string> export_journal(const DriverJournal& journal,
                                                               std::string_view app_version,
                                                               const platform::WallClock& clock) {
    const auto entries = read_journal(journal, kMaxJournalRead);
    const common::SystemTime now = clock.now();
    const json::Value exported = export_object(entries, app_version, now);
    if (auto made = make_folder(journal.dir); !made) {
        return std::unexpected("create diagnostics dir: " + made.error());
    }
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    const auto path = journal.dir / ("export-" + std::to_string(seconds) + ".json");
    const std::string text = json::to_string_pretty(exported);
    // The entries come from a checked journal; the version is the caller's text.
    if (!common::is_valid_utf8(text)) {
        return std::unexpected("encode export: a text member is not valid UTF-8");
    }
    if (auto written = platform::write_file_atomic(path, text); !written) {
        return std::unexpected("write export: " + written.error().text);
    }
    return JournalExportResult{path.string(), entries.size()};
}

}  // namespace vokta::journal
