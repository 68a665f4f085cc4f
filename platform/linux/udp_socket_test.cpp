#include "platform/udp_socket.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/native_wait.hpp"

namespace vokta::platform {
namespace {

using namespace std::chrono_literals;

struct WakeableReceive : ::testing::Test {
    std::unique_ptr<UdpSocket> socket;
    std::shared_ptr<WakeEvent> wake;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64);

    void SetUp() override {
        auto bound = bind_udp_v4({127, 0, 0, 1}, 0);
        ASSERT_TRUE(bound) << bound.error().text;
        socket = std::move(*bound);
        auto made = create_wake_event();
        ASSERT_TRUE(made) << made.error().text;
        wake = *made;
    }
    void send_to_itself(std::string_view text) {
        UdpAddress to;
        to.bytes = {127, 0, 0, 1};
        to.port = *socket->local_port();
        ASSERT_TRUE(socket->send_to(to, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
};

TEST_F(WakeableReceive, AWakeEndsAWaitWithoutEndAndIsConsumed) {
    std::thread waker([&] { (void)wake->signal(); });
    const auto woken = socket->receive_or_wake(buffer, *wake, std::nullopt);
    waker.join();
    ASSERT_FALSE(woken);
    EXPECT_EQ(woken.error().kind, UdpReceiveFailure::TimedOut);
    EXPECT_EQ(wait_for_event(*wake, 0), NativeWaitResult::TimedOut) << "the signal was taken";

    send_to_itself("after");
    const auto got = socket->receive_or_wake(buffer, *wake, std::nullopt);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got->size)), "after");
    EXPECT_EQ(got->from.port, *socket->local_port());
}

TEST_F(WakeableReceive, ABoundedWaitWithNothingTimesOutAndAnOverlongDatagramIsTruncated) {
    const auto nothing = socket->receive_or_wake(buffer, *wake, 0ms);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().kind, UdpReceiveFailure::TimedOut);

    send_to_itself(std::string(65, 'x'));
    const auto long_one = socket->receive_or_wake(buffer, *wake, std::nullopt);
    ASSERT_FALSE(long_one);
    EXPECT_EQ(long_one.error().kind, UdpReceiveFailure::Truncated);
}

}  // namespace
}  // namespace vokta::platform
