#include "desktop/drivers/journal/journal_export.hpp"

#include <gtest/gtest.h>


#include "desktop/drivers/journal/testing/journal_entries.hpp"
#include "platform/host.hpp"
#include "testing/fake_clock.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::journal {
namespace {

namespace fs = std::filesystem;
using testing::read_text;

std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class JournalExport : public ::testing::Test {
protected:
    vokta::testing::ScratchFolder scratch;
    fs::path dir = scratch.path() / "diagnostics";
    std::shared_ptr<DriverJournal> journal = init_journal(dir, std::nullopt);
    // 2026-01-02T03:04:05.123456789Z is Unix second 1767323045.
    vokta::testing::FakeWallClock clock{testing::fixed_instant()};
};

TEST_F(JournalExport, WritesTheSortedIndentedObject) {
    append_journal_entry(*journal, testing::full_entry());
    append_journal_entry(*journal, testing::minimal_entry(7));

    const auto exported = export_journal(*journal, "0.10.3100", clock);

    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(exported->path, (dir / "export-1767323045.json").string());
    EXPECT_EQ(exported->count, 2u);
    const std::string expected = std::string(R"({
  "appVersion": "0.10.3100",
  "arch": ")") + std::string(platform::host_arch_name()) +
                                 R"(",
  "events": [
    {
      "at": "2026-01-02T03:04:05.123456789Z",
      "event": "package_verify",
      "event_id": "00000000-0000-4000-8000-000000000007",
      "outcome": "ok"
    },
    {
      "at": "2026-01-02T03:04:05.123456789Z",
      "code": "bind_failed",
      "event": "driver_install",
      "event_id": "0f8fad5b-d9cb-469f-a165-70867728950e",
      "hardware_id": "USB\\VID_18D1&PID_4EE1",
      "instance_id": "T)"
                                 "\xC3\xA9l\xC3\xA9"
                                 R"(phone \"Pixel\"\t1",
      "outcome": "fail",
      "package_key": "drv_0123456789abcdef0123456789abcdef",
      "package_source": "cache",
      "trace_id": "7c9e6679-7425-40de-944b-e07fc1f90ae7"
    }
  ],
  "generatedAt": "2026-01-02T03:04:05.123456789Z",
  "platform": ")" + std::string(platform::host_platform_name()) +
                                 R"(",
  "privacyNote": "Driver lookup / verify / install / restore / AOA re-enumeration and cleanup events only. Contains no auth tokens, signing keys, screenshots, base maps or personal data.",
  "schema": "vokta-driver-diagnostics-v1"
})";
    EXPECT_EQ(read_text(exported->path), expected);
}

TEST_F(JournalExport, AnEmptyJournalExportsNoEvents) {
    const auto exported = export_journal(*journal, "0.10.3100", clock);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(exported->count, 0u);
    EXPECT_NE(read_text(exported->path).find("\n  \"events\": [],\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(journal->file));
}

TEST_F(JournalExport, TwoExportsInOneSecondShareTheirNameAndTheSecondWins) {
    append_journal_entry(*journal, testing::minimal_entry(1));
    const auto first = export_journal(*journal, "0.10.3100", clock);
    append_journal_entry(*journal, testing::minimal_entry(2));
    clock.advance(std::chrono::milliseconds(800));
    const auto second = export_journal(*journal, "0.10.3100", clock);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->path, second->path);
    EXPECT_EQ(second->count, 2u);
    EXPECT_NE(read_text(second->path).find("\"generatedAt\": \"2026-01-02T03:04:05.923456789Z\""), std::string::npos);
    // No temporary file stays beside them.
    EXPECT_EQ(files_in(dir), 2u);
}

TEST_F(JournalExport, FailsWhenTheFolderCannotBeMade) {
    vokta::testing::write_file(dir, "in the way");
    const auto exported = export_journal(*journal, "0.10.3100", clock);
    ASSERT_FALSE(exported);
    EXPECT_TRUE(exported.error().starts_with("create diagnostics dir: ")) << exported.error();
    EXPECT_GT(exported.error().size(), std::string_view("create diagnostics dir: ").size());
    EXPECT_EQ(read_text(dir), "in the way");
}

}  // namespace
}  // namespace vokta::journal
