#include "desktop/runtime_engine/webview/webview_channel.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vokta::runtime_engine::webview {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

double wheel_of(const Received& received) {
    EXPECT_EQ(received.status, ReceiveStatus::message);
    return received.message ? std::get<WheelMessage>(*received.message).delta_y : -1.0;
}

TEST(WebViewChannel, DeliversInSendOrder) {
    WebViewChannel channel = make_webview_channel();
    const WebViewSender other = channel.sender;
    for (const double delta : {1.0, 2.0, 3.0}) {
        ASSERT_TRUE((delta == 2.0 ? other : channel.sender).send(WheelMessage{delta}));
    }
    std::vector<double> got;
    for (int i = 0; i < 3; ++i) {
        got.push_back(wheel_of(channel.receiver->receive(seconds(5))));
    }
    EXPECT_EQ(got, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(channel.receiver->receive(nanoseconds(0)).status, ReceiveStatus::timed_out);
}

TEST(WebViewChannel, SendFailsOnceTheReceiverIsGone) {
    WebViewChannel channel = make_webview_channel();
    ASSERT_TRUE(channel.sender.send(StopMessage{}));
    channel.receiver.reset();
    EXPECT_FALSE(channel.sender.send(ReleaseAllMessage{}));
    EXPECT_FALSE(WebViewSender().send(ReleaseAllMessage{}));
}

TEST(WebViewChannel, ReportsDisconnectionAfterTheQueuedMessages) {
    WebViewChannel channel = make_webview_channel();
    ASSERT_TRUE(channel.sender.send(WheelMessage{4.0}));
    {
        const WebViewSender dropped = std::move(channel.sender);
    }
    EXPECT_EQ(wheel_of(channel.receiver->receive(seconds(5))), 4.0);
    EXPECT_EQ(channel.receiver->receive(seconds(5)).status, ReceiveStatus::disconnected);
}

TEST(WebViewChannel, AWaitingReceiverWakesAtTheFirstMessage) {
    WebViewChannel channel = make_webview_channel();
    std::thread sender([copy = channel.sender] { EXPECT_TRUE(copy.send(WheelMessage{9.0})); });
    EXPECT_EQ(wheel_of(channel.receiver->receive(std::chrono::hours(1))), 9.0);
    sender.join();
}

}  // namespace
}  // namespace vokta::runtime_engine::webview
