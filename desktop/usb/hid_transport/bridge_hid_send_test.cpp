#include "desktop/usb/hid_transport/bridge_hid_send.hpp"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/app_link/downlink_envelope.hpp"
#include "desktop/bridge/serial_link/testing/scripted_link.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::hid_transport {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t hid_session_epoch = 4;
constexpr std::uint16_t mouse_kind = 2;

class BridgeHidSend : public ::testing::Test {
protected:
    BridgeHidContext context(bool ios, std::uint64_t epoch = hid_session_epoch) const {
        return BridgeHidContext{.link = bridge_.link,
                                .ios = ios,
                                .ios_session_epoch = epoch,
                                .ios_failed = std::make_shared<std::atomic<bool>>(false),
                                .trace = std::nullopt};
    }
    [[nodiscard]] Bytes written_when(std::size_t size) const {
        (void)testing::eventually([&] { return bridge_.port->written().size() >= size; });
        return bridge_.port->written();
    }

    serial_link::testing::ScriptedLink bridge_;
};

TEST_F(BridgeHidSend, AnAndroidReportIsQueuedInItsEnvelope) {
    const Bytes report{1, 2, 3, 4};
    EXPECT_TRUE(write_hid_report(context(false), mouse_kind, report));
    EXPECT_EQ(written_when(7), (Bytes{0xF4, mouse_kind, 4, 1, 2, 3, 4}));
}

TEST_F(BridgeHidSend, AnAndroidReportTheEnvelopeCannotCarryFails) {
    EXPECT_EQ(write_hid_report(context(false), mouse_kind, Bytes(256, 0)),
              std::unexpected(HidSendError{SendClass::failed, "iOS serial write did not complete: " +
                                                                  std::string(app_link::hid_report_too_long)}));
}

TEST_F(BridgeHidSend, AStoppedWriterLosesTheDevice) {
    bridge_.link->writer->stop();
    EXPECT_EQ(write_hid_report(context(false), mouse_kind, Bytes{1}),
              std::unexpected(HidSendError{SendClass::device_lost, "iOS serial write did not complete: " +
                                                                       std::string(serial_link::writer_stopped_text)}));
}

TEST_F(BridgeHidSend, AnIosReportIsWrittenBeforeItReturns) {
    bridge_.ios_session(hid_session_epoch);
    EXPECT_TRUE(write_hid_report(context(true), mouse_kind, Bytes{9}));
    EXPECT_EQ(bridge_.port->written(), (Bytes{0xF4, mouse_kind, 1, 9}));
}

struct NotReadyCase {
    std::string name;
    std::function<void(serial_link::SerialLinkState&)> change;
    std::uint64_t context_epoch = hid_session_epoch;
    friend void PrintTo(const NotReadyCase& c, std::ostream* out) { *out << c.name; }
};

class BridgeHidSendNotReady : public BridgeHidSend, public ::testing::WithParamInterface<NotReadyCase> {};

TEST_P(BridgeHidSendNotReady, AnIosReportLosesTheDeviceWithoutBeingQueued) {
    const auto& c = GetParam();
    bridge_.ios_session(hid_session_epoch);
    c.change(*bridge_.link->state);
    EXPECT_EQ(write_hid_report(context(true, c.context_epoch), mouse_kind, Bytes{9}),
              std::unexpected(HidSendError{SendClass::device_lost, std::string(ios_not_ready_text)}));
    ASSERT_TRUE(bridge_.link->writer->enqueue_write(serial_link::WriteClass::hid, {0xC0}));
    EXPECT_EQ(bridge_.port->written(), Bytes{0xC0});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeHidSendNotReady,
    ::testing::Values(NotReadyCase{"link_closed", [](serial_link::SerialLinkState& state) { state.open = false; }},
                      NotReadyCase{"phone_disconnected",
                                   [](serial_link::SerialLinkState& state) {
                                       state.peer.hid_connected = serial_link::HidConnected::no;
                                   }},
                      NotReadyCase{"phone_state_not_reported",
                                   [](serial_link::SerialLinkState& state) {
                                       state.peer.hid_connected = serial_link::HidConnected::not_reported;
                                   }},
                      NotReadyCase{"android_profile",
                                   [](serial_link::SerialLinkState& state) {
                                       state.peer.ios_profile = serial_link::IosProfile::android;
                                   }},
                      NotReadyCase{"another_session", [](serial_link::SerialLinkState&) {}, hid_session_epoch + 1}),
    case_names::ByName{});

struct SortCase {
    std::string name;
    serial_link::WriteError error;
    SendClass send_class;
    friend void PrintTo(const SortCase& c, std::ostream* out) { *out << c.name; }
};

class BridgeHidSendErrors : public ::testing::TestWithParam<SortCase> {};

TEST_P(BridgeHidSendErrors, AGoneLinkLosesTheDeviceAndAnythingElseFailsTheSend) {
    const auto& c = GetParam();
    EXPECT_EQ(hid_send_error(c.error),
              (HidSendError{c.send_class, "iOS serial write did not complete: " + c.error.message}));
}

serial_link::WriteError os_failure(int code) {
    return serial_link::WriteError{serial_link::WriteErrorKind::os, code, "os error " + std::to_string(code)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeHidSendErrors,
    ::testing::Values(
        SortCase{"not_connected",
                 {serial_link::WriteErrorKind::not_connected, 0, "serial link suspended"},
                 SendClass::device_lost},
        SortCase{"no_such_file", os_failure(ENOENT), SendClass::device_lost},
        SortCase{"no_such_device", os_failure(ENODEV), SendClass::device_lost},
        SortCase{"connection_reset", os_failure(ECONNRESET), SendClass::device_lost},
        SortCase{"connection_aborted", os_failure(ECONNABORTED), SendClass::device_lost},
        SortCase{"socket_not_connected", os_failure(ENOTCONN), SendClass::device_lost},
        SortCase{"broken_pipe", os_failure(EPIPE), SendClass::device_lost},
        SortCase{
            "timed_out", {serial_link::WriteErrorKind::timed_out, 0, "serial write queue full"}, SendClass::failed},
        SortCase{"partial_write",
                 {serial_link::WriteErrorKind::write_zero, 0, "partial overlapped serial write: 2/5"},
                 SendClass::failed},
        SortCase{"invalid_input", {serial_link::WriteErrorKind::invalid_input, 0, "too long"}, SendClass::failed},
        SortCase{"io_error", os_failure(EIO), SendClass::failed},
        SortCase{"cancelled", os_failure(ECANCELED), SendClass::failed}),
    case_names::ByName{});

}  // namespace
}  // namespace vokta::hid_transport
