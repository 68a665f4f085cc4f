#include "desktop/bridge/firmware_flash/espflash_run.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/log/testing.hpp"
#include "desktop/bridge/firmware_flash/testing/stand_in_tool.hpp"

namespace vokta::firmware_flash {
namespace {

using namespace std::chrono_literals;

TEST(EspflashArgs, BaudOnlyWhenGiven) {
    EXPECT_EQ(espflash_args("board-info", "/dev/ttyUSB0", std::nullopt),
              (std::vector<std::string>{"board-info", "--port", "/dev/ttyUSB0"}));
    EXPECT_EQ(espflash_args("write-bin", "COM5", 460800),
              (std::vector<std::string>{"write-bin", "--port", "COM5", "--baud", "460800"}));
}

// Runs of a stand-in tool, with the lines each run forwarded.
class ToolRunTest : public ::testing::Test {
protected:
    ToolRun run(std::chrono::milliseconds limit = 20s) {
        return ToolRun{tool_.path(),
                       "/dev/ttyFAKE0",
                       std::nullopt,
                       phase_,
                       identity_,
                       [this](std::string_view line) {
                           const std::scoped_lock lock(mutex_);
                           lines_.emplace_back(line);
                       },
                       std::chrono::steady_clock::now() + limit,
                       nullptr};
    }
    std::vector<std::string> lines() {
        const std::scoped_lock lock(mutex_);
        return lines_;
    }

    testing::StandInTool tool_;
    std::shared_ptr<FlashPhase> phase_ = std::make_shared<FlashPhase>(
        PhaseRecord{{}, std::chrono::seconds(9), "writing", 0.0F});
    std::shared_ptr<BoardIdentity> identity_ = std::make_shared<BoardIdentity>();
    std::mutex mutex_;
    std::vector<std::string> lines_;
    log::testing::CapturedLog captured_;
};

TEST_F(ToolRunTest, ExitsAndFailuresBecomeTheRunsOutcome) {
    struct Case {
        const char* body;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"exit 0", std::nullopt},
        {"echo 'Error: no serial port' >&2; exit 1", "espflash exited with exit code: 1"},
        {"exit 255", "espflash exited with exit code: 255"},
        {"kill -TERM $$", "espflash exited with signal: 15"},
    };
    for (const auto& c : cases) {
        tool_.script(c.body);
        const auto ran = run_espflash(run(), {"board-info"}, 0.0F, 0.0F);
        EXPECT_EQ(ran.has_value(), !c.failure) << c.body;
        if (!ran && c.failure) {
            EXPECT_EQ(ran.error(), *c.failure) << c.body;
        }
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"Error: no serial port"}));

    std::filesystem::remove(tool_.path());
    const auto missing = run_espflash(run(), {"board-info"}, 0.0F, 0.0F);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("spawn_failed: ")) << missing.error();
}

TEST_F(ToolRunTest, AToolThatHangsIsKilledAtTheDeadline) {
    tool_.script("echo 'Connecting...'; sleep 30");
    const auto ran = run_espflash(run(300ms), {"board-info"}, 0.0F, 0.0F);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "espflash timed out");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Connecting..."}));
    // A run whose deadline has passed starts no tool at all.
    const auto before = tool_.runs().size();
    EXPECT_FALSE(run_espflash(run(0ms), {"board-info"}, 0.0F, 0.0F));
    EXPECT_EQ(tool_.runs().size(), before);
}

TEST_F(ToolRunTest, OutputAfterInvalidTextIsStillReadToTheEnd) {
    // Far more than a pipe holds follows the bad bytes: a reader that stopped would stall the tool.
    tool_.script("printf 'bad \\377\\376\\n'; head -c 300000 /dev/zero | tr '\\0' 'x'; printf '\\n50%%\\n'");
    ASSERT_TRUE(run_espflash(run(), {"write-bin"}, 0.0F, 1.0F));
    const auto got = lines();
    ASSERT_EQ(got.size(), 2U + 300000 / LineAssembler::line_limit + 1);
    EXPECT_EQ(got.front(), "bad \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(got.back(), "50%");
    EXPECT_FLOAT_EQ(phase_->snapshot().floor, 0.5F);
}

TEST_F(ToolRunTest, BoardInfoGivesTheSizeCodeOfTheReportedFlashSize) {
    struct Case {
        const char* body;
        std::optional<std::uint8_t> code;
        const char* warning;
    };
    const Case cases[] = {
        {"printf 'Chip type:         esp32\\n\\033[1mFlash size:\\033[0m 4MB\\r\\n'", 2, nullptr},
        {"echo 'Flash size: 4 mb'", 2, nullptr},
        {"echo 'Flash size: 3MB'", std::nullopt, "flash size not recognised, flashing the images exactly as built"},
        {"echo 'MAC address: aa:bb:cc:dd:ee:ff'; exit 2", std::nullopt,
         "board-info failed, flashing without retargeting: espflash exited with exit code: 2"},
    };
    for (const auto& c : cases) {
        identity_ = std::make_shared<BoardIdentity>();
        tool_.script(c.body);
        EXPECT_EQ(read_board_info(run()), c.code) << c.body;
        if (c.warning) {
            EXPECT_TRUE(captured_.find(c.warning)) << c.body;
        }
    }
    // What a failing run printed is kept.
    EXPECT_EQ(identity_->snapshot().mac, "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(captured_.find("flash size not recognised, flashing the images exactly as built")->field("reported"),
              "3MB");
    EXPECT_EQ(tool_.runs().front(), "board-info --port /dev/ttyFAKE0");
}

TEST_F(ToolRunTest, SegmentsAreWrittenInOrderAndOnlyTheLastResetsTheBoard) {
    // Each run reports half its work done.
    tool_.script("echo '[00:00:01] 1/2'");
    const std::vector<SegmentWrite> segments{{"bootloader", 0x0, 100, "/s/bootloader.bin"},
                                             {"partition-table", 0x8000, 100, "/i/partitions.bin"},
                                             {"otadata", 0xE000, 200, "/i/boot_app0.bin"},
                                             {"app", 0x10000, 600, "/i/app.bin"}};
    auto with_baud = run();
    with_baud.baud = 921600;
    ASSERT_TRUE(write_segments(with_baud, segments));
    EXPECT_EQ(tool_.runs(),
              (std::vector<std::string>{
                  "write-bin --port /dev/ttyFAKE0 --baud 921600 --after no-reset 0x0 /s/bootloader.bin",
                  "write-bin --port /dev/ttyFAKE0 --baud 921600 --after no-reset 0x8000 /i/partitions.bin",
                  "write-bin --port /dev/ttyFAKE0 --baud 921600 --after no-reset 0xe000 /i/boot_app0.bin",
                  "write-bin --port /dev/ttyFAKE0 --baud 921600 --after hard-reset 0x10000 /i/app.bin"}));
    // Half of the app's share past the 40 % of the three before it.
    EXPECT_FLOAT_EQ(phase_->snapshot().floor, 0.4F + 0.3F);

    // A failing write stops the writes and names its segment.
    tool_.script("case \"$*\" in *0x8000*) exit 1;; esac");
    const auto failed = write_segments(run(), segments);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "partition-table: espflash exited with exit code: 1");
    EXPECT_EQ(tool_.runs().size(), 4U + 2U);
}

}  // namespace
}  // namespace vokta::firmware_flash
