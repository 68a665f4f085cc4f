#include "desktop/runtime_engine/pointer_mirror/pointer_mirror.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::pointer_mirror {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FakeSender final : public PointerReportSender {
public:
    std::expected<engine_bridge::HidSendReceipt, std::string> send_report(std::uint16_t kind, Bytes report) override {
        sent.emplace_back(kind, std::move(report));
        if (!running) {
            return std::unexpected(std::string("session_not_running"));
        }
        return engine_bridge::HidSendReceipt{41, {}};
    }
    bool running = true;
    std::vector<std::pair<std::uint16_t, Bytes>> sent;
};

class FakeTrace final : public PointerMirrorTrace {
public:
    bool on() const override { return enabled; }
    void post_pointer_mirror(const PointerMirrorEntry& entry) override { entries.push_back(entry); }
    bool enabled = true;
    std::vector<PointerMirrorEntry> entries;
};

class PointerMirrorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSender> sender = std::make_shared<FakeSender>();
    std::shared_ptr<FakeTrace> trace = std::make_shared<FakeTrace>();
    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point(std::chrono::seconds(9))};
    PointerMirror mirror{sender, trace, clock};
};

TEST_F(PointerMirrorTest, SendsTheAbsolutePointerAsAMouseReport) {
    mirror.ruzadi_pointer_position(50, 50);
    mirror.ruzadi_pointer_position(120, -4);
    ASSERT_EQ(sender->sent.size(), 2U);
    EXPECT_EQ(sender->sent[0], (std::pair<std::uint16_t, Bytes>{2, {0, 0x00, 0x40, 0x00, 0x40, 0}}));
    EXPECT_EQ(sender->sent[1].second, (Bytes{0, 0xFF, 0x7F, 0x00, 0x00, 0}));

    ASSERT_EQ(trace->entries.size(), 2U);
    EXPECT_EQ(trace->entries[0].outcome, 41);
    EXPECT_EQ(trace->entries[0].at, clock.now());
    EXPECT_EQ(trace->entries[1].report, (std::array<std::uint8_t, 6>{0, 0xFF, 0x7F, 0x00, 0x00, 0}));
}

TEST_F(PointerMirrorTest, FailedSendsShowOnlyInTheTrace) {
    sender->running = false;
    mirror.ruzadi_pointer_position(10, 10);
    ASSERT_EQ(trace->entries.size(), 1U);
    EXPECT_EQ(trace->entries[0].outcome, failed_send);

    trace->enabled = false;
    mirror.ruzadi_pointer_position(10, 10);
    EXPECT_EQ(trace->entries.size(), 1U) << "no entry while the trace is off";
    EXPECT_EQ(sender->sent.size(), 2U);

    PointerMirror untraced(sender, nullptr, clock);
    untraced.ruzadi_pointer_position(10, 10);
    EXPECT_EQ(sender->sent.size(), 3U);
}

}  // namespace
}  // namespace vokta::runtime_engine::pointer_mirror
