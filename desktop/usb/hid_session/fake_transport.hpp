#pragma once
// A scripted HidTransport for the session's tests: it records every call, answers sends from a
// handler, and moves a fake clock by a set time per send so deadlines are exact.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::hid_session::testing {

struct SentReport {
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> bytes;
    std::optional<hid_transport::SendContext> context;
};

// Shared between the test and the transport the worker owns.
struct TransportScript {
    using SendHandler = std::function<std::expected<void, hid_transport::HidSendError>(const SentReport&)>;

    explicit TransportScript(vokta::testing::FakeMonotonicClock* fake_clock = nullptr) : clock(fake_clock) {}

    vokta::testing::FakeMonotonicClock* clock;
    std::chrono::nanoseconds send_time{0};
    SendHandler on_send;  // empty: every send succeeds
    std::function<std::expected<void, std::string>()> on_rebuild;
    std::optional<hid_transport::MovePace> pace;
    // Runs before every pace answer, on the worker's thread; a throw stands for a failing step.
    std::function<void()> on_pace;
    hid_transport::ClosedFlag bound_flag;

    // Waits until `count` sends were attempted, or `timeout` passes.
    bool wait_for_attempts(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<SentReport> attempts() const;
    std::vector<SentReport> delivered() const;
    int rebuilds() const;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<SentReport> attempted;
    std::vector<SentReport> accepted;
    int rebuild_calls = 0;
    bool closed = false;
};

class FakeTransport final : public hid_transport::HidTransport {
public:
    explicit FakeTransport(std::shared_ptr<TransportScript> script) : script_(std::move(script)) {}

    void bind_closed_flag(hid_transport::ClosedFlag flag) override;
    std::expected<void, hid_transport::HidSendError> send_report(std::uint16_t kind,
                                                                 std::span<const std::uint8_t> report) override;
    std::expected<void, std::string> rebuild() override;
    std::optional<hid_transport::MovePace> move_pace() override;
    void set_send_context(std::optional<hid_transport::SendContext> context) override;
    void close() override;

private:
    std::shared_ptr<TransportScript> script_;
    std::optional<hid_transport::SendContext> context_;
};

}  // namespace vokta::hid_session::testing
