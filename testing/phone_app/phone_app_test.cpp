#include "testing/phone_app/phone_app.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>

#include <gtest/gtest.h>

#include "hid/hid_report.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::testing::phone_app {
namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 5s;

// The desktop's side of the socket pair, as plain as it gets.
class DesktopSocket {
public:
    DesktopSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~DesktopSocket() { ::close(fd_); }

    std::uint16_t port() const { return port_; }

    void send_to(std::uint16_t port, std::string_view bytes) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    // Whether a datagram is waiting now, without waiting for one.
    bool has_pending() const {
        pollfd fd{fd_, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }

    // The next datagram with the port it came from, awaited until the deadline.
    std::optional<std::pair<std::string, std::uint16_t>> receive() const {
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(deadline).count())) <= 0) return std::nullopt;
        char buffer[65536];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const auto got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) return std::nullopt;
        return std::pair{std::string(buffer, static_cast<std::size_t>(got)), ntohs(from.sin_port)};
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

struct PhoneAppTest : ::testing::Test {
    DesktopSocket desktop;
    PhoneApp phone{{.desktop_port = desktop.port()}};
};

TEST_F(PhoneAppTest, PairsOverTheSocketAndRecordsTheAnswerWithItsArrival) {
    phone.hello_with_code("K7M2QX");
    const auto hello = desktop.receive();
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(hello->second, phone.port());
    EXPECT_EQ(cut_words(hello->first).arg, "K7M2QX");

    const auto before = std::chrono::steady_clock::now();
    desktop.send_to(phone.port(),
                    R"(HI {"bundledAppVersion":"1.4.0","desktopId":"d-1","desktopVersion":"2.0.0","features":[],)"
                    R"("protocol":1,"secret":"abc","uploadPort":8421,"verdict":"compatible"})");
    const auto hi = phone.wait_for<HiReply>(deadline);
    ASSERT_TRUE(hi.has_value());
    EXPECT_GE(hi->at, before);
    EXPECT_LE(hi->at, std::chrono::steady_clock::now());
    EXPECT_EQ(hi->from_port, desktop.port());
    EXPECT_TRUE(hi->message.canonical);
    EXPECT_EQ(phone.pairing()->secret, "abc");
    EXPECT_TRUE(phone.linked());
}

// Answers leave from the thread to the desktop's port; the request count decides which one.
TEST_F(PhoneAppTest, AnswersARepeatedCalibrationRequestOnTheScriptedAttempt) {
    phone.answer_cal_default({2, std::nullopt});
    const auto mark = phone.received_count();
    desktop.send_to(phone.port(), "CAL s1 4 RAW_TEST_START portrait");
    ASSERT_TRUE(phone.wait_for<CalRequest>(deadline, mark).has_value());
    EXPECT_FALSE(desktop.has_pending()) << "the first arrival stays unanswered";
    desktop.send_to(phone.port(), "CAL s1 4 RAW_TEST_START portrait");
    ASSERT_TRUE(
        phone.wait_for<CalRequest>(deadline, [](const CalRequest& request) { return request.attempt == 2; }, mark));
    // Seeing the request means its answer has left.
    EXPECT_TRUE(desktop.has_pending());
    const auto ack = desktop.receive();
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->first, "ACK s1 4");
    const auto requests = phone.received_of<CalRequest>(mark);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].message.attempt, 2u);
    EXPECT_LE(requests[0].at, requests[1].at);
}

TEST_F(PhoneAppTest, RecordsCursorPacketsInArrivalOrder) {
    for (std::uint8_t seq = 0; seq < 20; ++seq) {
        const char packet[8] = {1, 1, static_cast<char>(seq), 0, 0, 0x40, 0, 0x40};
        desktop.send_to(phone.port(), std::string_view(packet, 8));
    }
    ASSERT_TRUE(phone.wait_for_count<CursorPacket>(deadline, 20));
    const auto packets = phone.received_of<CursorPacket>();
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].message.seq, i);
        if (i > 0) {
            EXPECT_LE(packets[i - 1].at, packets[i].at);
        }
    }
    EXPECT_FALSE(phone.wait_for<CursorPacket>(20ms, [](const CursorPacket& p) { return p.seq == 99; }));

    // Whatever the phone does not know is kept as it came.
    desktop.send_to(phone.port(), "NEWS from a later desktop");
    const auto unknown = phone.wait_for_inbound(deadline, [](const Inbound& in) {
        return std::holds_alternative<Unknown>(in.message);
    });
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->bytes, "NEWS from a later desktop");
}

// A verified discovery answer names the desktop's cursor port; the phone talks to that port after it.
TEST_F(PhoneAppTest, FollowsTheCursorPortAVerifiedDiscoveryAnswerGives) {
    DesktopSocket moved;
    phone.with_logic([](PhoneLogic& logic) { logic.set_pairing(Pairing{"d-1", "s3cr3t", 8421}); });
    const auto nonce = phone.discover();
    const auto request = desktop.receive();
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->first.starts_with("VTDISCOVER/1 "));
    desktop.send_to(phone.port(), R"(VTHERE/1 {"cursorPort":)" + std::to_string(moved.port()) +
                                      R"(,"desktopId":"d-1","nonce":")" + nonce + R"(","proof":")" +
                                      discovery_proof("s3cr3t", "d-1", moved.port(), 8421, nonce) +
                                      R"(","uploadPort":8421})");
    const auto answer = phone.wait_for<DiscoveryAnswer>(deadline);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->message.proof_valid);
    phone.ping();
    const auto ping = moved.receive();
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(ping->first, "PING");
}

TEST_F(PhoneAppTest, SendsHostileDatagramsWhole) {
    phone.send_hostile(Hostile::Oversized);
    const auto oversized = desktop.receive();
    ASSERT_TRUE(oversized.has_value());
    EXPECT_EQ(oversized->first.size(), 9000u);
    phone.send_hostile(Hostile::Empty);
    const auto empty = desktop.receive();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->first.empty());
}

// The touch screen hears touch reports on the carrier's thread and answers over the socket.
TEST_F(PhoneAppTest, AnswersTouchesFromAnotherThreadOverTheSocket) {
    const std::string sid = "0123456789abcdef0123456789abcdef";
    phone.script_touch_screen({});
    desktop.send_to(phone.port(), "CAL " + sid + " 1 BEGIN ruzadi_raw_test self_test_v2 displayId=0");
    ASSERT_EQ(desktop.receive()->first, "ACK " + sid + " 1");
    desktop.send_to(phone.port(), "CAL " + sid + " 2 SET_ROTATION portrait");
    EXPECT_EQ(desktop.receive()->first, "ACK " + sid + " 2");
    EXPECT_TRUE(desktop.receive()->first.starts_with("DSTATE - 1 {"));
    EXPECT_TRUE(desktop.receive()->first.starts_with("CAL " + sid + " 1 RAW_TEST_READY2 target=portrait "));

    const auto sink = phone.touch_sink();
    std::thread carrier([&] {
        const auto down = vokta::hid::touch_report(true, 0, 50, 50, 1);
        sink(down);
        sink(vokta::hid::touch_report(false, 0, 50, 50, 0));
    });
    carrier.join();
    const auto hit = desktop.receive();
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->first.starts_with("CAL " + sid + " 2 RAW_TEST_HIT portrait 0 ")) << hit->first;
    EXPECT_TRUE(phone.wait_for_touches(deadline, 1));
    EXPECT_EQ(phone.touches().size(), 1U);
}

// A late hit leaves when the double's own clock says so, not before.
TEST(PhoneAppTouchScreen, SendsALateHitWhenItsClockReachesTheDelay) {
    FakeMonotonicClock clock{std::chrono::steady_clock::time_point(10s)};
    DesktopSocket desktop;
    PhoneApp phone({.desktop_port = desktop.port(), .clock = &clock});
    TouchScreenScript script;
    script.hit_delay = 400ms;
    phone.script_touch_screen(script);
    desktop.send_to(phone.port(), "CAL s1 1 BEGIN ruzadi_raw_test");
    ASSERT_TRUE(desktop.receive().has_value());
    phone.feed_touch_report(vokta::hid::touch_report(true, 0, 50, 50, 1));
    clock.advance(399ms);
    // A datagram seen by the test has had its round of the double's timers: the hit stayed.
    desktop.send_to(phone.port(), "NOPE");
    ASSERT_TRUE(phone.wait_for_inbound(deadline, [](const Inbound& in) { return in.bytes == "NOPE"; }));
    EXPECT_FALSE(desktop.has_pending());
    clock.advance(1ms);
    const auto hit = desktop.receive();
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->first.starts_with("CAL s1 1 RAW_TEST_HIT portrait 0 ")) << hit->first;
}

TEST(PhoneAppThread, IsNamedAndEndsWithTheDouble) {
    const auto named_threads = [] {
        std::size_t count = 0;
        DIR* tasks = ::opendir("/proc/self/task");
        while (const dirent* entry = ::readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "phone-app-udp") ++count;
        }
        ::closedir(tasks);
        return count;
    };
    DesktopSocket desktop;
    PhoneApp phone({.desktop_port = desktop.port()});
    EXPECT_TRUE(eventually([&] { return named_threads() == 1; }));
    phone.stop();
    // A joined thread leaves the process's task list a moment after the join returns.
    EXPECT_TRUE(eventually([&] { return named_threads() == 0; }));
    // A stopped app hears nothing more.
    desktop.send_to(phone.port(), "OK");
    phone.ping();
    ASSERT_TRUE(desktop.receive().has_value());
    EXPECT_FALSE(phone.wait_for<OkReply>(std::chrono::milliseconds(50)).has_value());
    {
        PhoneApp second({.desktop_port = desktop.port()});
        EXPECT_TRUE(eventually([&] { return named_threads() == 1; }));
    }
    EXPECT_TRUE(eventually([&] { return named_threads() == 0; }));
}

}  // namespace
}  // namespace vokta::testing::phone_app
