#include "desktop/drivers/journal/driver_journal_entry.hpp"

#include <tuple>

#include "common/json/decode.hpp"
#include "common/utf8.hpp"
#include "common/uuid.hpp"

namespace vokta::journal {
namespace {

// The entry with its UUID and instant as the texts the line holds.
struct JournalLine {
    std::string event_id;
    std::string at;
    DriverJournalEvent event = DriverJournalEvent::DriverLookup;
    DriverJournalOutcome outcome = DriverJournalOutcome::Ok;
    std::optional<std::string> code;
    std::optional<std::string> trace_id;
    std::optional<std::string> package_source;
    std::optional<std::string> package_key;
    std::optional<std::string> hardware_id;
    std::optional<std::string> instance_id;
};

}  // namespace
}  // namespace vokta::journal

template <>
struct vokta::json::Record<vokta::journal::JournalLine> {
    using L = vokta::journal::JournalLine;
    static constexpr std::string_view name = "DriverJournalEntry";
    static constexpr auto fields = std::tuple{
        field("event_id", &L::event_id),
        field("at", &L::at),
        field("event", &L::event),
        field("outcome", &L::outcome),
        field("code", &L::code).skip_if_none(),
        field("trace_id", &L::trace_id).skip_if_none(),
        field("package_source", &L::package_source).skip_if_none(),
        field("package_key", &L::package_key).skip_if_none(),
        field("hardware_id", &L::hardware_id).skip_if_none(),
        field("instance_id", &L::instance_id).skip_if_none(),
    };
};

namespace vokta::journal {
namespace {

JournalLine line_of(const DriverJournalEntry& entry) {
    return JournalLine{entry.event_id,       common::format_rfc3339(entry.at, common::SecondFraction::nanos),
                       entry.event,          entry.outcome,
                       entry.code,           entry.trace_id,
                       entry.package_source, entry.package_key,
                       entry.hardware_id,    entry.instance_id};
}

}  // namespace

json::Value journal_value(const DriverJournalEntry& entry) { return json::encode(line_of(entry)); }

std::expected<std::string, std::string> encode_journal_line(const DriverJournalEntry& entry) {
    if (!common::parse_uuid(entry.event_id)) {
        return std::unexpected("event_id is not a UUID");
    }
    std::string line = json::to_string(journal_value(entry));
    if (!common::is_valid_utf8(line)) {
        return std::unexpected("a text member is not valid UTF-8");
    }
    return line;
}

std::optional<DriverJournalEntry> decode_journal_line(std::string_view line) {
    auto read = json::decode_text<JournalLine>(line);
    if (!read || !common::parse_uuid(read->event_id)) {
        return std::nullopt;
    }
    const auto at = common::parse_rfc3339(read->at);
    if (!at) {
        return std::nullopt;
    }
    return DriverJournalEntry{std::move(read->event_id),
                              *at,
                              read->event,
                              read->outcome,
                              std::move(read->code),
                              std::move(read->trace_id),
                              std::move(read->package_source),
                              std::move(read->package_key),
                              std::move(read->hardware_id),
                              std::move(read->instance_id)};
}

}  // namespace vokta::journal
