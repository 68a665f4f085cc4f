// Loopback TCP: a line both ways, the owner of the other end, a refused connect and a listener
// whose shutdown ends a waiting accept.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/tcp_socket.hpp"

namespace vokta::platform {
namespace {

using namespace std::chrono_literals;

std::span<const std::uint8_t> tcp_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TcpLoopback, CarriesBytesBothWaysAndNamesThisUserAsThePeerOwner) {
    auto listener = listen_tcp_loopback(0);
    ASSERT_TRUE(listener) << listener.error().text;
    const auto port = (*listener)->local_port();
    ASSERT_TRUE(port);
    auto client = connect_tcp_loopback(*port, 2s);
    ASSERT_TRUE(client) << client.error().text;
    auto served = (*listener)->accept();
    ASSERT_TRUE(served) << served.error().text;

    ASSERT_TRUE((*client)->write_all(tcp_bytes("STATUS\n")));
    std::uint8_t buffer[64];
    auto got = (*served)->read(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, buffer + *got), "STATUS\n");
    EXPECT_EQ((*served)->peer_owner(), current_user_id());

    ASSERT_TRUE((*served)->set_receive_timeout(50ms));
    EXPECT_FALSE((*served)->read(buffer)) << "nothing more came, so the read times out";
    client->reset();
    auto closed = (*served)->read(buffer);
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, 0U);
}

TEST(TcpLoopback, ConnectToAPortNobodyListensOnIsRefused) {
    std::uint16_t port = 0;
    {
        auto listener = listen_tcp_loopback(0);
        ASSERT_TRUE(listener);
        port = *(*listener)->local_port();
    }
    auto client = connect_tcp_loopback(port, 2s);
    ASSERT_FALSE(client);
    EXPECT_NE(client.error().text.find("refused"), std::string::npos) << client.error().text;
}

TEST(TcpLoopback, ShutdownEndsAWaitingAccept) {
    auto listener = listen_tcp_loopback(0);
    ASSERT_TRUE(listener);
    std::thread waiter([&] { EXPECT_FALSE((*listener)->accept()); });
    // Whether the accept has begun or not, it ends once the listener is shut down.
    (*listener)->shutdown();
    waiter.join();
}

TEST(TcpLoopback, ASecondListenerOnTheSamePortFails) {
    auto first = listen_tcp_loopback(0);
    ASSERT_TRUE(first);
    auto second = listen_tcp_loopback(*(*first)->local_port());
    ASSERT_FALSE(second);
}

}  // namespace
}  // namespace vokta::platform
