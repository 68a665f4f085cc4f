#include "desktop/account/basemaps/image_files.hpp"

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "desktop/account/basemaps/sample_images_test_support.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::basemaps {
namespace {

using samples::kJpeg;
using samples::kPng;
using samples::kWebp;

TEST(ImageFiles, TypesAnImageByItsBytesBeforeItsContentType) {
    struct Case {
        std::string bytes;
        std::optional<std::string_view> content_type;
        std::string_view mime;
        std::string_view extension;
    };
    const Case cases[] = {
        {kJpeg, "image/png", "image/jpeg", "jpg"},
        {kPng, "image/jpeg", "image/png", "png"},
        {kWebp, std::nullopt, "image/webp", "webp"},
        {"RIFF", "image/webp", "image/webp", "webp"},  // too short for the signature
        {"GIF89a", "image/gif", "image/jpeg", "jpg"},
        {"<svg/>", "image/svg+xml", "image/jpeg", "jpg"},
        {"", std::nullopt, "image/jpeg", "jpg"},
        {"x", "application/x-png", "image/png", "png"},
        {"x", "IMAGE/PNG", "image/jpeg", "jpg"},  // the wording is matched case-sensitively
    };
    for (const Case& c : cases) {
        const std::string_view mime = image_mime(c.bytes, c.content_type);
        EXPECT_EQ(mime, c.mime) << c.bytes;
        EXPECT_EQ(extension_for_mime(mime), c.extension) << c.bytes;
    }
    EXPECT_EQ(image_data_url("image/png", "\xFB\xFF"), "data:image/png;base64,+/8=");
    EXPECT_EQ(image_data_url("image/jpeg", ""), "data:image/jpeg;base64,");
}

TEST(ImageFiles, AStemIsFoundByExtensionOrderAndWritingRemovesItsOtherTypes) {
    const vokta::testing::ScratchFolder scratch;
    const auto folder = scratch.path() / "cache";
    EXPECT_EQ(find_stem_file(folder, "a"), std::nullopt);
    vokta::testing::write_file(folder / "a.webp", kWebp);
    vokta::testing::write_file(folder / "a.png", kPng);
    vokta::testing::write_file(folder / "a.jpg", kJpeg);
    vokta::testing::write_file(folder / "ab.jpg", kJpeg);
    EXPECT_EQ(find_stem_file(folder, "a"), folder / "a.jpg");

    // A PNG replaces the JPEG and the WebP of its stem, never another stem's file.
    const auto written = write_stem_file(folder, "a", "new png", "image/png");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, folder / "a.png");
    EXPECT_EQ(find_stem_file(folder, "a"), folder / "a.png");
    EXPECT_EQ(platform::read_file(folder / "a.png").value_or(""), "new png");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.webp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "ab.jpg"));

    remove_stem_files(folder, "a");
    remove_stem_files(folder, "nothing-here");
    EXPECT_EQ(find_stem_file(folder, "a"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder / "ab.jpg"));
}

// A writer stopped before its rename leaves its temporary file: looking the stem up removes the
// stale ones of its files and leaves a writer at work and other stems alone.
TEST(ImageFiles, LookingUpAStemRemovesTheStaleTemporariesOfItsFiles) {
    const vokta::testing::ScratchFolder scratch;
    const auto folder = scratch.path() / "cache";
    using vokta::testing::leave_writer_temporary;
    using namespace std::chrono_literals;
    const auto stale_jpg = leave_writer_temporary(folder / "a.jpg", "0123456789abcdef", 60min);
    const auto stale_webp = leave_writer_temporary(folder / "a.webp", "0123456789abcdef", 60min);
    const auto fresh = leave_writer_temporary(folder / "a.png", "0123456789abcdef", 0min);
    const auto other = leave_writer_temporary(folder / "ab.jpg", "0123456789abcdef", 60min);
    EXPECT_EQ(find_stem_file(folder, "a"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(stale_jpg));
    EXPECT_FALSE(std::filesystem::exists(stale_webp));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST(ImageFiles, AFolderThatCannotBeMadeFailsTheWrite) {
    const vokta::testing::ScratchFolder scratch;
    vokta::testing::write_file(scratch.path() / "blocker", "a file where the folder should be");
    const auto written = write_stem_file(scratch.path() / "blocker" / "cache", "a", kJpeg, "image/jpeg");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
}

}  // namespace
}  // namespace vokta::basemaps
