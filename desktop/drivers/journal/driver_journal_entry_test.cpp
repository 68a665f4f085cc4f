#include "desktop/drivers/journal/driver_journal_entry.hpp"

#include <gtest/gtest.h>

#include "desktop/drivers/journal/testing/journal_entries.hpp"

namespace vokta::journal {
namespace {

using testing::fixed_instant;
using testing::full_entry;
using testing::minimal_entry;

TEST(DriverJournalLine, IsByteExactWithEveryMemberAndFourMembersWithTheRequiredOnly) {
    EXPECT_EQ(encode_journal_line(full_entry()), testing::kFullEntryLine);
    EXPECT_EQ(encode_journal_line(minimal_entry(7)),
              R"({"event_id":"00000000-0000-4000-8000-000000000007","at":"2026-01-02T03:04:05.123456789Z",)"
              R"("event":"package_verify","outcome":"ok"})");
    // Whole seconds keep their nine digits, so every `at` has 30 characters.
    const auto line = encode_journal_line(minimal_entry(7, common::SystemTime{std::chrono::seconds(1767322800)}));
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(R"("at":"2026-01-02T03:00:00.000000000Z")"), std::string::npos) << *line;
}

TEST(DriverJournalLine, ReadsBackWhatItWrote) {
    for (const auto& entry : {full_entry(), minimal_entry(7)}) {
        const auto line = encode_journal_line(entry);
        ASSERT_TRUE(line);
        EXPECT_EQ(decode_journal_line(*line), entry) << *line;
    }
}

TEST(DriverJournalLine, ReadingRules) {
    struct Case {
        const char* name;
        std::string line;
        bool readable;
    };
    const std::string id = R"("event_id":"00000000-0000-4000-8000-000000000007")";
    const std::string at = R"("at":"2026-01-02T03:04:05.123456789Z")";
    const std::string rest = R"("event":"driver_lookup","outcome":"skipped")";
    const std::string base = id + "," + at + "," + rest;
    const Case cases[] = {
        {"required only", "{" + base + "}", true},
        {"null optional members", "{" + base + R"(,"code":null,"instance_id":null})", true},
        {"unknown members", "{" + base + R"(,"extra":{"deep":[1,2]},"level":3})", true},
        {"spaces between tokens", "{ " + id + " , " + at + " , " + rest + " }", true},
        {"upper-case UUID", R"({"event_id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)" + at + "," + rest + "}", true},
        {"offset instead of Z", "{" + id + R"(,"at":"2026-01-02T05:04:05.5+02:00",)" + rest + "}", true},
        {"missing event_id", "{" + at + "," + rest + "}", false},
        {"missing at", "{" + id + "," + rest + "}", false},
        {"missing event", "{" + id + "," + at + R"(,"outcome":"ok"})", false},
        {"missing outcome", "{" + id + "," + at + R"(,"event":"driver_lookup"})", false},
        {"repeated optional member", "{" + base + R"(,"code":"a","code":"b"})", false},
        {"repeated required member", "{" + base + "," + at + "}", false},
        {"number as code", "{" + base + R"(,"code":5})", false},
        {"number as event_id", R"({"event_id":7,)" + at + "," + rest + "}", false},
        {"null at", "{" + id + R"(,"at":null,)" + rest + "}", false},
        {"event_id not a UUID", R"({"event_id":"entry-7",)" + at + "," + rest + "}", false},
        {"at without offset", "{" + id + R"(,"at":"2026-01-02T03:04:05.123456789",)" + rest + "}", false},
        {"at as a date only", "{" + id + R"(,"at":"2026-01-02",)" + rest + "}", false},
        {"unknown event", "{" + id + "," + at + R"(,"event":"driver_delete","outcome":"ok"})", false},
        {"unknown outcome", "{" + id + "," + at + R"(,"event":"driver_lookup","outcome":"maybe"})", false},
        {"cut off", "{" + base.substr(0, 60), false},
        {"two objects", "{" + base + "}{" + base + "}", false},
        {"not an object", R"("driver_lookup")", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_journal_line(c.line).has_value(), c.readable) << c.name << ": " << c.line;
    }
    const auto shifted = decode_journal_line("{" + id + R"(,"at":"2026-01-02T05:04:05.5+02:00",)" + rest + "}");
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->at, fixed_instant() - std::chrono::nanoseconds(123456789) + std::chrono::milliseconds(500));
    const auto with_nulls = decode_journal_line("{" + base + R"(,"code":null})");
    ASSERT_TRUE(with_nulls);
    EXPECT_EQ(with_nulls->code, std::nullopt);
    EXPECT_EQ(with_nulls->outcome, DriverJournalOutcome::Skipped);
}

TEST(DriverJournalLine, RefusesEntriesItCouldNotReadBack) {
    struct Case {
        const char* name;
        DriverJournalEntry entry;
    };
    auto not_utf8 = minimal_entry(7);
    not_utf8.code = "caf\xE9";
    auto no_uuid = minimal_entry(7);
    no_uuid.event_id = "";
    const Case cases[] = {{"text not UTF-8", not_utf8}, {"empty event_id", no_uuid}};
    for (const auto& c : cases) {
        EXPECT_FALSE(encode_journal_line(c.entry)) << c.name;
    }
}

}  // namespace
}  // namespace vokta::journal
