// The raw-test control channel on a loopback port: its request table, its replies, one client at
// a time, and the peers it refuses to answer.
#include "desktop/cursor_link/control_server.hpp"

#include <gtest/gtest.h>

#include <future>

#include "desktop/cursor_link/calibration_test_support.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
namespace ph = testing::phone;

constexpr std::string_view kNoSession =
    R"({"error":null,"ok":true,"status":{"active":false,"logPath":null,"orientation":null,"sessionId":null}})"
    "\n";

// One request as a client sends it: the line out, everything up to the server's close back.
std::string ask(std::uint16_t port, std::string_view line) {
    auto connection = platform::connect_tcp_loopback(port, 2s);
    if (!connection) return "connect failed: " + connection.error().text;
    (void)(*connection)->write_all(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    std::string reply;
    std::uint8_t buffer[1024];
    while (true) {
        auto got = (*connection)->read(buffer);
        if (!got || *got == 0) break;
        reply.append(reinterpret_cast<const char*>(buffer), *got);
    }
    return reply;
}

std::string error_of(const std::string& reply) {
    const auto value = json::parse(reply);
    if (!value || !value->is_object() || !(*value)["error"].is_string()) return {};
    return (*value)["error"].get<std::string>();
}

TEST(ControlRequests, WordsPickTheCommand) {
    struct Case {
        std::string_view line;
        std::size_t kind;  // index in ControlRequest
    };
    const Case cases[] = {
        {"STATUS", 1},
        {"  STATUS \r\n", 1},
        {"status", 0},
        {"STATUS now", 0},
        {"STOP", 2},
        {"START", 3},
        {"ORIENTATION x", 4},
        {"ORIENTATION", 0},
        {"TAP 1e2 0", 5},
        {"TAP nan 5", 5},
        {"TAP x 5", 6},
        {"TAP 1 2 3", 0},
        {"TAP 1", 0},
        {"", 0},
        {"\xe3\x80\x80STOP\xe3\x80\x80", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_control_request(c.line).index(), c.kind) << c.line;
    const auto tap = std::get<control::Tap>(parse_control_request("TAP 1e2 -0"));
    EXPECT_EQ(tap.x, 100.0);
    EXPECT_TRUE(looks_like_http("GET / HTTP/1.1\r\n"));
    EXPECT_TRUE(looks_like_http("POST /x HTTP/1.0"));
    EXPECT_FALSE(looks_like_http("STATUS HTTP/1.1"));
    EXPECT_FALSE(looks_like_http("GET"));
}

struct ControlServer : ::testing::Test {
    testing::LinkedPhone linked;
    std::shared_ptr<RawTestControlServer> server = std::make_shared<RawTestControlServer>(linked.rig.link);
    std::uint16_t port = 0;

    void SetUp() override {
        auto started = server->start(ControlServerOptions{.port = 0});
        ASSERT_TRUE(started) << started.error();
        port = *started;
    }
    void TearDown() override { server->stop(); }
};

TEST_F(ControlServer, AnswersEachLineWithTheStatusAfterIt) {
    EXPECT_EQ(ask(port, "STATUS\n"), kNoSession);
    struct Case {
        std::string_view line;
        std::string error;
    };
    const Case cases[] = {
        {"status\n", "raw_test_control_command_invalid"},
        {"START\n", "raw_test_enable_in_diagnostics_first"},
        {"TAP 1e2 0\n", "raw_test_not_active"},
        {"TAP nan 5\n", "raw_test_point_invalid"},
        {"TAP x 5\n", "raw_test_point_invalid"},
        {"TAP 1 2 3\n", "raw_test_control_command_invalid"},
        {"ORIENTATION landscape\n", "raw_test_not_active"},
        {"ORIENTATION\n", "raw_test_control_command_invalid"},
        {"\n", "raw_test_control_command_invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(ask(port, c.line)), c.error) << c.line;
    EXPECT_EQ(ask(port, "  STATUS  \r\n"), kNoSession);
    // No line end while the client keeps its side open: the receive limit closes it unanswered.
    EXPECT_EQ(ask(port, "STOP"), "");
}

TEST_F(ControlServer, TapsAndStopsARunningSession) {
    auto begun = raw_test_begin(*linked.rig.link, false);
    ASSERT_TRUE(begun) << begun.error();
    EXPECT_EQ(error_of(ask(port, "START\n")), "raw_test_enable_in_diagnostics_first");
    const std::string tapped = ask(port, "TAP 100 0\n");
    EXPECT_EQ(tapped.rfind(R"({"error":null,"ok":true,"status":{"active":true,"logPath":")", 0), 0U) << tapped;
    EXPECT_NE(tapped.find(R"("orientation":"portrait","sessionId":")" + *begun->session_id), std::string::npos);
    (void)ask(port, "TAP 50 50\n");
    EXPECT_EQ(linked.hid->reports().size(), 4U);
    EXPECT_EQ(ask(port, "STOP\n"), kNoSession);
    EXPECT_EQ(linked.hid->stop_count(), 1);
    std::size_t manual = 0;
    for (const auto& line : linked.log_lines()) {
        if (line.find("raw inject DOWN") != std::string::npos &&
            line.find("pointIndex=18446744073709551615") != std::string::npos) {
            ++manual;
        }
    }
    EXPECT_EQ(manual, 2U);
}

TEST_F(ControlServer, ASecondClientIsAnsweredAfterTheFirst) {
    ASSERT_TRUE(raw_test_begin(*linked.rig.link, false));
    linked.app->answer_cal("SET_ROTATION", ph::CalAnswer{.on_attempt = 2});
    auto first = std::async(std::launch::async, [&] { return ask(port, "ORIENTATION landscape\n"); });
    ASSERT_TRUE(
        linked.app->wait_for<ph::CalRequest>(10s, [](const ph::CalRequest& r) { return r.name == "SET_ROTATION"; }));
    // Asked while the first still waits on the phone: its status already shows the first's
    // orientation, so it was served only once the first was done.
    const std::string second = ask(port, "STATUS\n");
    const std::string first_reply = first.get();
    EXPECT_NE(first_reply.find(R"("ok":true)"), std::string::npos) << first_reply;
    EXPECT_NE(second.find(R"("orientation":"landscape")"), std::string::npos) << second;
}

TEST_F(ControlServer, WebRequestsGetNoAnswer) {
    EXPECT_EQ(ask(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:8424\r\n\r\n"), "");
    EXPECT_EQ(ask(port, "STATUS\n"), kNoSession) << "the channel serves on";
}

TEST(ControlServerPeers, AnotherUsersPeerIsClosedUnanswered) {
    testing::LinkedPhone linked;
    RawTestControlServer server(linked.rig.link);
    ControlServerOptions options{.port = 0};
    options.peer_allowed = [](platform::TcpConnection& connection) {
        // What a foreign peer looks like: the owner of the other end is not this user.
        return connection.peer_owner() == platform::current_user_id() + 1;
    };
    auto started = server.start(std::move(options));
    ASSERT_TRUE(started);
    EXPECT_EQ(ask(*started, "STATUS\n"), "");
    server.stop();
}

// A real listener whose first accept fails, as a passing fault of the system would.
class FlakyListener final : public platform::TcpListener {
public:
    explicit FlakyListener(std::unique_ptr<platform::TcpListener> real) : real_(std::move(real)) {}
    platform::Result<std::unique_ptr<platform::TcpConnection>> accept() override {
        if (!failed_) {
            failed_ = true;
            return std::unexpected(platform::Error{0, "too many open files"});
        }
        return real_->accept();
    }
    platform::Result<std::uint16_t> local_port() override { return real_->local_port(); }
    void shutdown() override { real_->shutdown(); }

private:
    std::unique_ptr<platform::TcpListener> real_;
    bool failed_ = false;
};

TEST(ControlServerPeers, AnAcceptErrorIsLoggedAndTheChannelServesOn) {
    testing::LinkRig rig(false);
    RawTestControlServer server(rig.link);
    ControlServerOptions options{.port = 0};
    options.listen = [](std::uint16_t port) -> platform::Result<std::unique_ptr<platform::TcpListener>> {
        auto real = platform::listen_tcp_loopback(port);
        if (!real) return std::unexpected(real.error());
        return std::make_unique<FlakyListener>(std::move(*real));
    };
    auto started = server.start(std::move(options));
    ASSERT_TRUE(started);
    EXPECT_EQ(ask(*started, "STATUS\n"), kNoSession);
    server.stop();
}

TEST(ControlServerPeers, APortInUseFailsTheStart) {
    auto holder = platform::listen_tcp_loopback(0);
    ASSERT_TRUE(holder);
    testing::LinkRig rig(false);
    RawTestControlServer server(rig.link);
    const auto started = server.start(ControlServerOptions{.port = *(*holder)->local_port()});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().rfind("raw_test_control_bind_failed: Address already in use", 0), 0U) << started.error();
}

}  // namespace
}  // namespace vokta::cursor_link
