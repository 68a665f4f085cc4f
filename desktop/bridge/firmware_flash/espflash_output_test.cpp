#include "desktop/bridge/firmware_flash/espflash_output.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log/testing.hpp"

namespace vokta::firmware_flash {
namespace {

TEST(ParseProgressFraction, TakesTheFirstTokenThatIsAFraction) {
    struct Case {
        const char* line;
        std::optional<float> fraction;
    };
    const Case cases[] = {
        {"Writing 37%", 0.37F},
        {"[00:00:01] ######## 12/48 segment", 0.25F},
        {"0/0 then nothing", std::nullopt},
        {"150% is too much but 3/4 is not", 0.75F},
        {"100%", 1.0F},
        {"0%", 0.0F},
        {"-5% 5/4 101%", std::nullopt},
        {"+50%", 0.5F},
        {"\r[=====>    ] 50%\r", 0.5F},
        {"4/8\t20%", 0.5F},
        {"Chip type: esp32", std::nullopt},
        {"MAC address: aa:bb:cc:dd:ee:ff", std::nullopt},
        {"a/b %", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_progress_fraction(c.line);
        ASSERT_EQ(got.has_value(), c.fraction.has_value()) << c.line;
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.fraction) << c.line;
        }
    }
}

TEST(CleanLine, RemovesEscapeSequencesAndTrims) {
    struct Case {
        const char* raw;
        const char* cleaned;
    };
    const Case cases[] = {
        {"\x1b[1;32mFlash size:\x1b[0m 4MB  ", "Flash size: 4MB"},
        {"\x1b=keypad", "keypad"},
        {"ends in escape\x1b", "ends in escape"},
        {"\x1b[12;34", ""},
        {"\x1b[2K\r  Connecting...", "Connecting..."},
        {"\x1b\xc3\xa9rest", "rest"},
        {"  \t ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_line(c.raw), c.cleaned) << c.raw;
    }
}

TEST(LineAssembler, CutsLinesAtLineFeedsWhereverChunksSplit) {
    LineAssembler lines;
    EXPECT_TRUE(lines.push("Chip ty").empty());
    EXPECT_EQ(lines.push("pe: esp32\r\nsecond\rline\nthird"),
              (std::vector<std::string>{"Chip type: esp32", "second\rline"}));
    EXPECT_EQ(lines.push("\r\n\n"), (std::vector<std::string>{"third", ""}));
    EXPECT_EQ(lines.finish(), std::nullopt);
    lines.push("no line feed");
    EXPECT_EQ(lines.finish(), "no line feed");
}

TEST(LineAssembler, ReplacesInvalidUtf8AndBoundsALineThatNeverEnds) {
    LineAssembler lines;
    EXPECT_EQ(lines.push("bad \xff\xfe byte\n"), (std::vector<std::string>{"bad \xEF\xBF\xBD\xEF\xBF\xBD byte"}));
    const std::string endless(LineAssembler::line_limit * 2 + 10, 'x');
    const auto cut = lines.push(endless);
    ASSERT_EQ(cut.size(), 2U);
    EXPECT_EQ(cut[0].size(), LineAssembler::line_limit);
    EXPECT_EQ(lines.finish(), std::string(10, 'x'));

    // A line of exactly the limit whose line feed comes in the next read is one line.
    EXPECT_TRUE(lines.push(std::string(LineAssembler::line_limit, 'y')).empty());
    EXPECT_EQ(lines.push("\n"), (std::vector<std::string>{std::string(LineAssembler::line_limit, 'y')}));
}

// The output of one run, as the readers hand it on.
class OutputLineTest : public ::testing::Test {
protected:
    OutputTargets targets(float offset, float scale) {
        return OutputTargets{phase_, identity_, offset, scale,
                             [this](std::string_view line) { emitted_.emplace_back(line); }};
    }

    std::shared_ptr<FlashPhase> phase_ = std::make_shared<FlashPhase>(
        PhaseRecord{{}, std::chrono::seconds(9), "writing", 0.0F});
    std::shared_ptr<BoardIdentity> identity_ = std::make_shared<BoardIdentity>();
    std::vector<std::string> emitted_;
    log::testing::CapturedLog captured_;
};

TEST_F(OutputLineTest, AProgressTokenRaisesTheFloorByOffsetAndScaleAndIsOnlyForwarded) {
    const auto run = targets(0.25F, 0.5F);
    handle_output_line(run, "Flash size: 37% done");
    EXPECT_GE(phase_->snapshot().floor, 0.435F);
    EXPECT_FLOAT_EQ(phase_->snapshot().floor, 0.435F);
    EXPECT_EQ(emitted_, (std::vector<std::string>{"Flash size: 37% done"}));
    EXPECT_EQ(identity_->snapshot().flash_size, std::nullopt);
    EXPECT_FALSE(captured_.find("espflash: Flash size: 37% done"));

    // A smaller figure later never lowers it.
    handle_output_line(run, "10%");
    EXPECT_FLOAT_EQ(phase_->snapshot().floor, 0.435F);
}

TEST_F(OutputLineTest, IdentityLinesFillTheBoardIdentityAndAreLoggedClean) {
    const auto run = targets(0.0F, 0.0F);
    for (const char* line :
         {"\x1b[32mChip type:\x1b[0m         esp32-s3 (revision v0.2)", "Crystal frequency: 40 MHz", "FLASH SIZE: 8MB",
          "Flash size: 4MB", "Features: WiFi, BLE", "MAC address: aa:bb:cc:dd:ee:ff",
          "Flash size:   ", "Serial number: 123", "no colon here"}) {
        handle_output_line(run, line);
    }
    EXPECT_EQ(identity_->snapshot(),
              (IdentityRecord{"esp32-s3 (revision v0.2)", "40 MHz", "4MB", "WiFi, BLE", "aa:bb:cc:dd:ee:ff"}));
    // Every line is forwarded as printed, escape codes included.
    ASSERT_EQ(emitted_.size(), 9U);
    EXPECT_EQ(emitted_[0], "\x1b[32mChip type:\x1b[0m         esp32-s3 (revision v0.2)");
    EXPECT_TRUE(captured_.find("espflash: Chip type:         esp32-s3 (revision v0.2)"));
    EXPECT_EQ(phase_->snapshot().floor, 0.0F);
}

TEST_F(OutputLineTest, EachStreamKeepsItsOwnPartialLine) {
    OutputPump pump(targets(0.0F, 1.0F));
    pump.take(platform::OutputStream::Stdout, "Chip type: es");
    pump.take(platform::OutputStream::Stderr, "warning: slow\nhalf");
    pump.take(platform::OutputStream::Stdout, "p32\n");
    pump.finish();
    EXPECT_EQ(emitted_, (std::vector<std::string>{"warning: slow", "Chip type: esp32", "half"}));
    EXPECT_EQ(identity_->snapshot().chip, "esp32");
}

}  // namespace
}  // namespace vokta::firmware_flash
