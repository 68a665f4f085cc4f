#include "desktop/bridge/serial_link/link_ops.hpp"

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/app_link/downlink_envelope.hpp"
#include "desktop/bridge/serial_link/testing/census_since.hpp"
#include "desktop/bridge/serial_link/testing/scripted_link.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes downlink_envelope_of(std::uint8_t kind, const Bytes& payload) {
    Bytes out(3 + payload.size());
    out[0] = 0xF4;
    out[1] = kind;
    out[2] = static_cast<std::uint8_t>(payload.size());
    std::ranges::copy(payload, out.begin() + 3);
    return out;
}

// An app-link frame's first bytes: the magic and the frame type.
Bytes frame_of_type(std::uint8_t type, std::size_t size = 8) {
    Bytes frame(size, 0x33);
    frame[0] = 0xA5;
    frame[1] = 0x5A;
    frame[2] = type;
    return frame;
}

constexpr std::uint8_t cursor_type = 2;

bool answered(const std::future<WriteResult>& result) { return result.wait_for(0s) == std::future_status::ready; }

class LinkOps : public ::testing::Test {
protected:
    void handshake(std::optional<std::uint32_t> fw_proto) const {
        bridge_.answer([&](BridgePeerStatus& peer) { peer.fw_proto = fw_proto; });
    }

    [[nodiscard]] serial_diag::CursorCensus census() const {
        return serial_link::testing::census_since(census_before_);
    }

    const serial_diag::CursorCensus census_before_ = serial_diag::cursor_census().snapshot();
    serial_link::testing::ScriptedLink bridge_;
    SerialLink& link_ = *bridge_.link;
    serial_link::testing::ScriptedPort& port_ = *bridge_.port;
};

struct DownlinkCase {
    std::string name;
    std::optional<std::uint32_t> fw_proto;
    Bytes payload;
    std::uint8_t kind;
    bool waits;  // reliable class, returns once written; else cursor class, returns once queued
    friend void PrintTo(const DownlinkCase& c, std::ostream* out) { *out << c.name; }
};

class LinkOpsDownlink : public LinkOps, public ::testing::WithParamInterface<DownlinkCase> {};

TEST_P(LinkOpsDownlink, SendsTheEnvelopeInTheClassItsKindAsks) {
    const auto& c = GetParam();
    handshake(c.fw_proto);
    ASSERT_TRUE(bridge_.hold_port());
    auto sent = std::async(std::launch::async, [&] { return write_downlink(link_, c.payload, std::nullopt, false); });
    port_.let_through();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_.calls().size() == 2 && port_.waiting() == 1; }));

    // The envelope is at the port's gate now: only a sender that does not wait has its answer,
    // which its own thread may still be handing back.
    if (c.waits) {
        EXPECT_FALSE(answered(sent));
    } else {
        EXPECT_TRUE(vokta::testing::eventually([&] { return answered(sent); }));
    }
    EXPECT_EQ(port_.calls()[1].bytes, downlink_envelope_of(c.kind, c.payload));
    port_.open_gate();
    EXPECT_TRUE(sent.get());
    const std::uint64_t cursor_class = c.waits ? 0 : 1;
    ASSERT_TRUE(vokta::testing::eventually([&] { return census().completed_ok == cursor_class; }));
    EXPECT_EQ(census().offered_writer, cursor_class);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkOpsDownlink,
    ::testing::Values(DownlinkCase{"largest_payload", 4, Bytes(255, 0x11), 0x20, true},
                      DownlinkCase{"cursor_frame_to_protocol_3", 3, frame_of_type(cursor_type), 0x20, true},
                      DownlinkCase{"cursor_frame_to_protocol_4", 4, frame_of_type(cursor_type), 0x21, false},
                      DownlinkCase{"cursor_frame_before_any_handshake", std::nullopt, frame_of_type(cursor_type), 0x20,
                                   true},
                      DownlinkCase{"magic_alone", 4, {0xA5, 0x5A}, 0x20, true},
                      DownlinkCase{"other_frame_type_to_protocol_4", 4, frame_of_type(1), 0x20, true}),
    case_names::ByName{});

TEST_F(LinkOps, RefusesAPayloadTheEnvelopeCannotCarry) {
    handshake(4);
    EXPECT_EQ(
        write_downlink(link_, Bytes(256, 0x11), std::nullopt, false),
        std::unexpected(WriteError{WriteErrorKind::invalid_input, 0, std::string(app_link::applink_frame_too_long)}));
    ASSERT_TRUE(write_downlink(link_, Bytes{0x11}, std::nullopt, false));
    const auto calls = port_.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].bytes, downlink_envelope_of(0x20, {0x11}));
}

TEST_F(LinkOps, StampedLatestWinsCursorFramesReplaceTheQueuedOne) {
    handshake(4);
    auto older = frame_of_type(cursor_type);
    auto newer = frame_of_type(cursor_type);
    newer.back() = 0x44;
    ASSERT_TRUE(bridge_.hold_port());
    ASSERT_TRUE(write_downlink(link_, older, 1000, true));
    ASSERT_TRUE(write_downlink(link_, newer, 2000, true));
    EXPECT_EQ(census().folded_writer, 1U);
    EXPECT_EQ(census().offered_writer, 2U);
    port_.open_gate();
    ASSERT_TRUE(vokta::testing::eventually([&] { return port_.calls().size() == 2; }));
    EXPECT_EQ(port_.calls()[1].bytes, downlink_envelope_of(0x21, newer));
}

TEST_F(LinkOps, ACursorFrameReportsAnEarlierLostWriteOnceInsteadOfGoingOut) {
    handshake(4);
    // A report queued while the link had let its port go fails without anyone waiting for it.
    const auto released = link_.port_slot->take();
    ASSERT_TRUE(link_.writer->enqueue_nowait(WriteClass::hid, {1}));
    (void)link_.writer->enqueue_write(WriteClass::hid, {2});
    link_.port_slot->put(released);

    EXPECT_EQ(write_downlink(link_, frame_of_type(cursor_type), 1000, true),
              std::unexpected(WriteError{WriteErrorKind::not_connected, 0, std::string(link_suspended_text)}));
    EXPECT_EQ(census().offered_writer, 0U);
    EXPECT_TRUE(write_downlink(link_, frame_of_type(cursor_type), 2000, true));
    EXPECT_EQ(census().offered_writer, 1U);
}

constexpr std::uint64_t ios_epoch = 7;
constexpr std::uint16_t touch_kind = 3;

// A ten-contact touch report; `tip` on the first contact keeps a finger down.
Bytes touch_report(bool tip) {
    Bytes report(app_link::ten_contact_report_size, 0);
    report[0] = tip ? 0x01 : 0x00;
    return report;
}

class LinkOpsIos : public LinkOps {
protected:
    LinkOpsIos() { bridge_.ios_session(ios_epoch); }

    WriteResult send(const Bytes& report, std::uint64_t epoch = ios_epoch) {
        return write_ios_report(link_, touch_kind, report, epoch, failed_, std::nullopt);
    }

    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
};

WriteResult inactive_session() {
    return std::unexpected(WriteError{WriteErrorKind::not_connected, 0, std::string(inactive_ios_session_text)});
}

TEST_F(LinkOpsIos, OnlyReleaseAllReportsGetThroughAfterALostWrite) {
    failed_->store(true);
    EXPECT_TRUE(send(touch_report(false)));
    EXPECT_EQ(send(touch_report(true)), inactive_session());
    const auto calls = port_.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].bytes, downlink_envelope_of(touch_kind, touch_report(false)));
}

TEST_F(LinkOpsIos, AReportOfAnotherSessionIsNotQueued) {
    EXPECT_EQ(send(touch_report(true), ios_epoch - 1), inactive_session());
    EXPECT_TRUE(send(touch_report(true)));
    EXPECT_EQ(port_.calls().size(), 1U);
    EXPECT_FALSE(failed_->load());
}

TEST_F(LinkOpsIos, AReportNotWrittenWithinASecondPoisonsTheSession) {
    ASSERT_TRUE(bridge_.hold_port());
    EXPECT_EQ(send(touch_report(true)), std::unexpected(WriteError{WriteErrorKind::not_connected, 0,
                                                                   "iOS serial write did not complete: Timeout"}));
    EXPECT_TRUE(failed_->load());

    // The report still queued is not written once the port moves again.
    port_.open_gate();
    ASSERT_TRUE(link_.writer->enqueue_write(WriteClass::hid, {0xC0}));
    const auto calls = port_.calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1].bytes, Bytes{0xC0});
}

}  // namespace
}  // namespace vokta::serial_link
