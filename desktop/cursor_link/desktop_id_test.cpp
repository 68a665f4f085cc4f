// The desktop id file: what is kept as it stands, what is replaced, and when no id is given.
#include "desktop/cursor_link/desktop_id.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/uuid.hpp"
#include "desktop/cursor_link/files_test_support.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::cursor_link {
namespace {

class FailingRandom final : public platform::RandomSource {
public:
    platform::Result<void> fill(std::span<std::uint8_t>) override {
        return std::unexpected(platform::Error{38, "Function not implemented (os error 38)"});
    }
};

struct StoredIdCase {
    const char* label;
    std::string content;
    std::optional<std::string> kept_as;  // none: replaced by a new id
};

TEST(DesktopId, KeepsAStoredUuidAndReplacesAnythingElse) {
    const std::vector<StoredIdCase> cases = {
        {"upper case with a line end", "0F8FAD5B-D9CB-469F-A165-70867728950E\n",
         "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"white space around", " \t7c9e6679-7425-40de-944b-e07fc1f90ae7\r\n ", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
        {"version 1", "6fa459ea-ee8a-11ca-8fb4-0800200c9a66", "6fa459ea-ee8a-11ca-8fb4-0800200c9a66"},
        {"plain digits", "0f8fad5bd9cb469fa16570867728950e", "0f8fad5bd9cb469fa16570867728950e"},
        {"braced", "{0f8fad5b-d9cb-469f-a165-70867728950e}", "{0f8fad5b-d9cb-469f-a165-70867728950e}"},
        {"urn", "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"a word", "desktop", std::nullopt},
        {"empty", "", std::nullopt},
        {"a hyphen moved", "0f8fad5bd-9cb-469f-a165-70867728950e", std::nullopt},
        {"not hex", "0f8fad5g-d9cb-469f-a165-70867728950e", std::nullopt},
        {"one brace", "{0f8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
        {"not UTF-8", "0f8fad5b-d9cb-469f-a165-70867728950e\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        testing::TestFiles t;
        const auto path = *t.files.app_data_dir / kDesktopIdFile;
        vokta::testing::write_file(path, c.content);
        const auto id = desktop_instance_id(t.files);
        ASSERT_TRUE(id) << c.label << ": " << id.error();
        if (c.kept_as) {
            EXPECT_EQ(*id, *c.kept_as) << c.label;
            EXPECT_EQ(platform::read_file(path).value(), c.content) << c.label << ": rewritten";
        } else {
            EXPECT_TRUE(common::is_uuid_v4(*id)) << c.label << ": " << *id;
            EXPECT_EQ(platform::read_file(path).value(), *id) << c.label;
        }
    }
}

TEST(DesktopId, IsMadeOnceInAFolderThatDidNotExist) {
    testing::TestFiles t;
    t.files.app_data_dir = *t.files.app_data_dir / "deeper" / "still";
    const auto first = desktop_instance_id(t.files);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->size(), 36U);
    EXPECT_EQ(*first, common::format_uuid(*common::parse_uuid(*first)));  // lower case
    EXPECT_EQ(platform::read_file(*t.files.app_data_dir / kDesktopIdFile).value(), *first);
    EXPECT_EQ(desktop_instance_id(t.files).value(), *first);
}

TEST(DesktopId, GivesNoIdWithoutFolderOrRandomness) {
    {
        testing::TestFiles t;
        t.files.app_data_dir.reset();
        EXPECT_EQ(desktop_instance_id(t.files).error(), "cursor_link_no_app_data_dir");
    }
    {
        testing::TestFiles t;
        vokta::testing::write_file(*t.files.app_data_dir / "blocker", "a file");
        t.files.app_data_dir = *t.files.app_data_dir / "blocker" / "app";
        EXPECT_TRUE(desktop_instance_id(t.files).error().starts_with("cursor_link_id_dir: "));
    }
    {
        testing::TestFiles t;
        FailingRandom random;
        t.files.random = &random;
        vokta::testing::write_file(*t.files.app_data_dir / kDesktopIdFile, "damaged");
        EXPECT_EQ(desktop_instance_id(t.files).error(), "random_source_failed: Function not implemented (os error 38)");
        EXPECT_EQ(platform::read_file(*t.files.app_data_dir / kDesktopIdFile).value(), "damaged");
    }
}

}  // namespace
}  // namespace vokta::cursor_link
