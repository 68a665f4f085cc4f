#include "desktop/bridge/firmware_flash/image_retarget.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop/bridge/firmware_flash/espflash_run.hpp"
#include "desktop/bridge/firmware_flash/testing/stand_in_tool.hpp"

namespace vokta::firmware_flash {
namespace {

// An image of `size` bytes: magic, size byte `byte3`, hash flag `hashed`, a counting body.
Bytes image(std::size_t size, std::uint8_t byte3, bool hashed = false) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    bytes[0] = esp_image_magic;
    bytes[3] = byte3;
    bytes[23] = hashed ? 1 : 0;
    return bytes;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

TEST(SizeCode, ReportedSizesMatchTheLabelsWhateverTheirSpacingAndCase) {
    struct Case {
        const char* reported;
        std::optional<std::uint8_t> code;
    };
    const Case cases[] = {{"4MB", 2},   {"4 mb", 2},           {" 16 Mb\t", 4},        {"1MB", 0},
                          {"128MB", 7}, {"3MB", std::nullopt}, {"4MiB", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(size_code_of(c.reported), c.code) << c.reported;
    }
    EXPECT_EQ(size_label(2), "4MB");
    EXPECT_EQ(size_label(9), "?");
}

TEST(RetargetImage, RewritesTheSizeCodeAndKeepsTheFrequency) {
    const auto source = image(100, 0x2F);
    const auto changed = retarget_image(source, 4);
    ASSERT_TRUE(changed && *changed) << (changed ? "" : changed.error());
    EXPECT_EQ((*changed)->bytes[3], 0x4F);
    EXPECT_EQ((*changed)->from, 2);
    // Without the hash flag the tail is left as it is, and nothing but byte 3 changes.
    auto expected = source;
    expected[3] = 0x4F;
    EXPECT_EQ((*changed)->bytes, expected);
}

TEST(RetargetImage, AnAppendedDigestIsMadeAgainOverTheChangedBytes) {
    auto source = image(200, 0x20, true);
    const auto changed = retarget_image(source, 3);
    ASSERT_TRUE(changed && *changed);
    const auto& bytes = (*changed)->bytes;
    EXPECT_EQ(bytes[3], 0x30);
    const auto digest = sha256(std::span(bytes).first(bytes.size() - 32));
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), bytes.end() - 32));
    EXPECT_TRUE(std::equal(source.begin() + 4, source.end() - 32, bytes.begin() + 4));
}

TEST(RetargetImage, ImagesThatCannotBeRetargeted) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    auto bad_magic = image(64, 0x20);
    bad_magic[0] = 0x00;
    const Case cases[] = {
        {"short", Bytes(12, esp_image_magic), "image too short: 12 bytes"},
        {"magic", bad_magic, "not an ESP image: magic 0x00"},
        {"hash past the end", image(55, 0x20, true), "image claims an appended hash but is only 55 bytes"},
    };
    for (const auto& c : cases) {
        const auto changed = retarget_image(c.bytes, 4);
        ASSERT_FALSE(changed) << c.what;
        EXPECT_EQ(changed.error(), c.error) << c.what;
    }
    // Already at the code: nothing to do. A header without a valid code has no old one.
    EXPECT_EQ(retarget_image(image(64, 0x4F), 4), std::nullopt);
    const auto from_invalid = retarget_image(image(56, 0x8F, true), 2);
    ASSERT_TRUE(from_invalid && *from_invalid);
    EXPECT_EQ((*from_invalid)->from, std::nullopt);
    EXPECT_EQ((*from_invalid)->bytes[3], 0x2F);
}

// The four segments of the bundle as retargeting sees them.
class RetargetImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        staging_ = tool_.folder() / "staging";
        std::filesystem::create_directories(staging_);
    }
    std::vector<ImageSegment> segments() const {
        return {{"bootloader", true, "/installed/bootloader.bin", bootloader_},
                {"partition-table", false, "/installed/partitions.bin", table_},
                {"otadata", false, "/installed/boot_app0.bin", otadata_},
                {"app", true, "/installed/app.bin", app_}};
    }
    static Bytes read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), {});
    }

    testing::StandInTool tool_;
    std::filesystem::path staging_;
    Bytes bootloader_ = image(64, 0x2F);
    Bytes table_ = Bytes(32, 0xAA);  // not an image, whatever it starts with
    Bytes otadata_ = Bytes(16, 0xFF);
    Bytes app_ = image(300, 0x4F, true);
};

TEST_F(RetargetImagesTest, OnlyImagesThatChangeAreStagedUnderTheirSegmentName) {
    const auto files = retarget_images(segments(), 4, staging_);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(*files, (std::vector<std::filesystem::path>{staging_ / "bootloader.bin", "/installed/partitions.bin",
                                                          "/installed/boot_app0.bin", "/installed/app.bin"}));
    const auto staged = read(staging_ / "bootloader.bin");
    ASSERT_EQ(staged.size(), bootloader_.size());
    EXPECT_EQ(staged[3], 0x4F);
    EXPECT_FALSE(std::filesystem::exists(staging_ / "app.bin"));
}

TEST_F(RetargetImagesTest, WithoutACodeEverySegmentKeepsItsSource) {
    const auto files = retarget_images(segments(), std::nullopt, staging_);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->front(), "/installed/bootloader.bin");
    EXPECT_TRUE(std::filesystem::is_empty(staging_));
}

TEST_F(RetargetImagesTest, FailuresNameTheSegmentAndStopAtTheFirst) {
    app_ = Bytes(12, esp_image_magic);
    bootloader_ = image(64, 0x2F);
    auto result = retarget_images(segments(), 2, staging_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "app: image too short: 12 bytes");

    result = retarget_images(segments(), 4, staging_ / "gone");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("staging bootloader failed: ")) << result.error();
}

}  // namespace
}  // namespace vokta::firmware_flash
