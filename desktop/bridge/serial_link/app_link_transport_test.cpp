#include "desktop/bridge/serial_link/app_link_transport.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/serial_link/testing/scripted_link.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

TEST(AppLinkError, ShowsItsKind) {
    EXPECT_EQ(AppLinkError::timed_out().to_string(), "link timeout");
    EXPECT_EQ(AppLinkError::closed().to_string(), "link closed");
    EXPECT_EQ(AppLinkError::io("partial overlapped serial write: 2/5").to_string(),
              "link io: partial overlapped serial write: 2/5");
}

struct MappingCase {
    std::string name;
    WriteError error;
    AppLinkError expected;
    friend void PrintTo(const MappingCase& c, std::ostream* out) { *out << c.name; }
};

class AppLinkErrorMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(AppLinkErrorMapping, SortsTheLinksErrorsByKind) {
    EXPECT_EQ(to_applink_error(GetParam().error), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppLinkErrorMapping,
    ::testing::Values(
        MappingCase{
            "writer_stopped", {WriteErrorKind::not_connected, 0, "serial writer stopped"}, AppLinkError::closed()},
        MappingCase{"no_such_file", {WriteErrorKind::os, ENOENT, "gone"}, AppLinkError::closed()},
        MappingCase{"broken_pipe", {WriteErrorKind::os, EPIPE, "pipe"}, AppLinkError::closed()},
        MappingCase{"queue_full", {WriteErrorKind::timed_out, 0, "serial write queue full"}, AppLinkError::timed_out()},
        MappingCase{"connection_reset", {WriteErrorKind::os, ECONNRESET, "reset"}, AppLinkError::io("reset")},
        MappingCase{"payload_too_long", {WriteErrorKind::invalid_input, 0, "too long"}, AppLinkError::io("too long")},
        MappingCase{"partial_write", {WriteErrorKind::write_zero, 0, "partial"}, AppLinkError::io("partial")}),
    case_names::ByName{});

class SerialAppLink : public ::testing::Test {
protected:
    SerialAppLink() {
        bridge_.answer([](BridgePeerStatus& peer) { peer.fw_proto = 4; });
    }

    serial_link::testing::ScriptedLink bridge_;
    SerialAppLinkTransport transport_{bridge_.link};
};

TEST_F(SerialAppLink, WritesFramesInDownlinkEnvelopes) {
    const Bytes frame{0xA5, 0x5A, 0x01, 0x07};
    ASSERT_TRUE(transport_.write(frame));
    EXPECT_EQ(bridge_.port->written(), (Bytes{0xF4, 0x20, 4, 0xA5, 0x5A, 0x01, 0x07}));
    EXPECT_EQ(transport_.write(Bytes(256, 0)),
              std::unexpected(AppLinkError::io("applink frame exceeds the 255 B downlink envelope")));
}

TEST_F(SerialAppLink, WritesCursorFramesInTheCursorKind) {
    const Bytes frame{0xA5, 0x5A, 0x02, 0x07};
    ASSERT_TRUE(transport_.write_cursor(frame, 1, 123456));
    ASSERT_TRUE(vokta::testing::eventually([&] { return bridge_.port->written().size() == 7; }));
    EXPECT_EQ(bridge_.port->written(), (Bytes{0xF4, 0x21, 4, 0xA5, 0x5A, 0x02, 0x07}));
}

TEST_F(SerialAppLink, AStoppedWriterClosesTheLink) {
    bridge_.link->writer->stop();
    EXPECT_EQ(transport_.write(Bytes{1}), std::unexpected(AppLinkError::closed()));
}

TEST_F(SerialAppLink, ReceivesTheOldestFrameOrNothing) {
    bridge_.link->state->frames.push({1});
    bridge_.link->state->frames.push({2});
    EXPECT_EQ(transport_.recv(0ns), Bytes{1});
    EXPECT_EQ(transport_.recv(0ns), Bytes{2});
    EXPECT_EQ(transport_.recv(1ms), Bytes{});
}

TEST_F(SerialAppLink, AClosedLinkReceivesNothingButClosed) {
    bridge_.link->state->frames.push({1});
    bridge_.link->state->open = false;
    EXPECT_EQ(transport_.recv(0ns), std::unexpected(AppLinkError::closed()));
}

}  // namespace
}  // namespace vokta::serial_link
