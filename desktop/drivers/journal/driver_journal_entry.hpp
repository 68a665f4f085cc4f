#pragma once
// One driver operation as the driver journal keeps it, and its line form: compact JSON with the
// members in declared order and the absent optional ones left out.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "common/time.hpp"

namespace vokta::journal {

enum class DriverJournalEvent {
    DriverLookup,
    PackageVerify,
    DriverInstall,
    DriverRestore,
    AoaReenumerate,
    TempDriverCleanup,
};

enum class DriverJournalOutcome { Ok, Fail, Skipped };

struct DriverJournalEntry {
    std::string event_id;  // a UUID; the writer's fresh version 4 one, lower-case hyphenated
    common::SystemTime at;
    DriverJournalEvent event = DriverJournalEvent::DriverLookup;
    DriverJournalOutcome outcome = DriverJournalOutcome::Ok;
    std::optional<std::string> code;
    std::optional<std::string> trace_id;
    std::optional<std::string> package_source;
    std::optional<std::string> package_key;
    std::optional<std::string> hardware_id;
    std::optional<std::string> instance_id;

    friend bool operator==(const DriverJournalEntry&, const DriverJournalEntry&) = default;
};

// The entry as a record object, members in line order, absent ones left out.
json::Value journal_value(const DriverJournalEntry& entry);

// The line without its line feed, or why it cannot be written: a line that could not be read
// back (text that is not UTF-8, an event_id that is no UUID) would be lost without notice, so it
// is refused here, where the failure is logged.
std::expected<std::string, std::string> encode_journal_line(const DriverJournalEntry& entry);

// The entry of one line, or nullopt when the line is unreadable: not one JSON object, a required
// member missing, a member given twice, a value of the wrong type, an event_id that is no UUID,
// an `at` without its offset, or an unknown event or outcome. Null optional members count as
// absent and unknown members are ignored.
std::optional<DriverJournalEntry> decode_journal_line(std::string_view line);

}  // namespace vokta::journal

template <>
struct vokta::json::Enum<vokta::journal::DriverJournalEvent> {
    using E = vokta::journal::DriverJournalEvent;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::DriverLookup, "driver_lookup"},     {E::PackageVerify, "package_verify"},
        {E::DriverInstall, "driver_install"},   {E::DriverRestore, "driver_restore"},
        {E::AoaReenumerate, "aoa_reenumerate"}, {E::TempDriverCleanup, "temp_driver_cleanup"},
    };
};

template <>
struct vokta::json::Enum<vokta::journal::DriverJournalOutcome> {
    using E = vokta::journal::DriverJournalOutcome;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::Ok, "ok"}, {E::Fail, "fail"}, {E::Skipped, "skipped"}};
};
