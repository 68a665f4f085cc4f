// vokta-cli raw-test against a scripted control server on a loopback port: the lines it sends,
// how it judges the replies, and its failures.
#include "cli/raw_test_client.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/error_report.hpp"
#include "platform/tcp_socket.hpp"

namespace vokta::cli {
namespace {

using namespace std::chrono_literals;

// Accepts one connection, keeps the line it got and answers with the scripted bytes; when
// `hold_open`, the connection stays open after the answer until the client has gone.
class ScriptedServer {
public:
    explicit ScriptedServer(std::string answer, bool hold_open = false) {
        auto listener = platform::listen_tcp_loopback(0);
        if (!listener) throw std::runtime_error(listener.error().text);
        listener_ = std::move(*listener);
        port_ = *listener_->local_port();
        thread_ = std::thread([this, answer = std::move(answer), hold_open] {
            auto connection = listener_->accept();
            if (!connection) return;
            std::uint8_t buffer[512];
            while (received_.find('\n') == std::string::npos) {
                auto got = (*connection)->read(buffer);
                if (!got || *got == 0) break;
                received_.append(reinterpret_cast<const char*>(buffer), *got);
            }
            (void)(*connection)
                ->write_all(std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
            if (hold_open) {
                // Until the client closes its end: a reply line must not wait for the server's close.
                while (true) {
                    auto got = (*connection)->read(buffer);
                    if (!got || *got == 0) break;
                }
            }
        });
    }
    ~ScriptedServer() {
        listener_->shutdown();
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    // Valid once the request has been judged (the thread has read it by then).
    const std::string& received() const { return received_; }

private:
    std::unique_ptr<platform::TcpListener> listener_;
    std::uint16_t port_ = 0;
    std::string received_;
    std::thread thread_;
};

struct ClientRun {
    CommandResult result;
    std::string out;
    std::string line;
};

ClientRun run_against(const std::string& answer, const std::string& line = "STATUS", bool hold_open = false) {
    ScriptedServer server(answer, hold_open);
    std::ostringstream out, err;
    ClientRun run{raw_test_request(line, Output{out, err}, RawTestEndpoint{server.port(), 8s}), {}, {}};
    run.out = out.str();
    run.line = server.received();
    return run;
}

TEST(RawTestClient, LinesSent) {
    struct Case {
        command::RawTest command;
        std::string line;
    };
    const Case cases[] = {
        {command::RawTestStatus{}, "STATUS"},
        {command::RawTestStop{}, "STOP"},
        {command::RawTestOrientation{"upside down"}, "ORIENTATION upside down"},
        {command::RawTestTap{50, 12.5}, "TAP 50 12.5"},
        {command::RawTestTap{1e21, 1e-7}, "TAP 1000000000000000000000 0.0000001"},
        {command::RawTestTap{-0.0, HUGE_VAL}, "TAP -0 inf"},
        {command::RawTestTap{-HUGE_VAL, std::nan("")}, "TAP -inf NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(raw_test_line(c.command), c.line);
}

TEST(RawTestClient, RepliesAreJudgedByTheirOkMember) {
    struct Case {
        std::string answer;
        std::optional<std::string> error;  // none: success
        std::string printed;
    };
    const std::string status = R"("status":{"active":false,"logPath":null,"orientation":null,"sessionId":null})";
    const Case cases[] = {
        {R"({"error":null,"ok":true,)" + status + "}\n", std::nullopt, R"({"error":null,"ok":true,)" + status + "}\n"},
        {"  {\"ok\":false,\"error\":\"x\"}  \r\n", "x", "{\"ok\":false,\"error\":\"x\"}\n"},
        {"{\"ok\":false}\n", "raw_test_failed", "{\"ok\":false}\n"},
        {"{\"ok\":\"true\"}\n", "raw_test_failed", "{\"ok\":\"true\"}\n"},
        {"[true]\n", "raw_test_failed", "[true]\n"},
        {" \t \n", "desktop returned an empty raw-test response", ""},
        {"", "desktop returned an empty raw-test response", ""},
        {"{\"ok\":tru\n", "*", "{\"ok\":tru\n"},
        {"\xff\n", "stream did not contain valid UTF-8", ""},
        {"{\"ok\":true}\nnot read", std::nullopt, "{\"ok\":true}\n"},
    };
    for (const auto& c : cases) {
        const ClientRun run = run_against(c.answer);
        EXPECT_EQ(run.line, "STATUS\n");
        EXPECT_EQ(run.out, c.printed) << c.answer;
        if (!c.error) {
            EXPECT_TRUE(run.result) << c.answer << ": " << run.result.error().message;
        } else {
            ASSERT_FALSE(run.result) << c.answer;
            if (*c.error != "*") {
                EXPECT_EQ(run.result.error().message, *c.error) << c.answer;
            }
        }
    }
}

TEST(RawTestClient, AReplyLineIsCompleteWhileTheServerKeepsTheConnection) {
    const ClientRun run = run_against("{\"ok\":true}\n", "TAP 50 12.5", true);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.line, "TAP 50 12.5\n");
}

TEST(RawTestClient, NoServerIsAConnectFailureWithItsCause) {
    std::uint16_t port = 0;
    {
        auto listener = platform::listen_tcp_loopback(0);
        ASSERT_TRUE(listener);
        port = *(*listener)->local_port();
    }
    std::ostringstream out, err;
    const auto result = raw_test_request("STATUS", Output{out, err}, RawTestEndpoint{port, 8s});
    ASSERT_FALSE(result);
    const std::string expected = std::string("Error: ") + kRawTestConnectContext +
                                 "\n\nCaused by:\n    Connection refused";
    EXPECT_EQ(format_error_report(result.error()).substr(0, expected.size()), expected);
    EXPECT_TRUE(out.str().empty());
}

TEST(RawTestClient, AServerThatNeverAnswersEndsInTheReplyTimeLimit) {
    auto listener = platform::listen_tcp_loopback(0);
    ASSERT_TRUE(listener);
    std::ostringstream out, err;
    // The listener's backlog takes the connection; nobody ever reads or answers it.
    const auto result = raw_test_request("STOP", Output{out, err}, RawTestEndpoint{*(*listener)->local_port(), 200ms});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message.rfind("no raw-test reply from the desktop within", 0), 0U)
        << result.error().message;
}

// A connection to a made-up server: the bytes it hands out (a byte at a time, `length` of them,
// then the end of the stream), the owner of its other end, and what the client did with it.
class ScriptedConnection final : public platform::TcpConnection {
public:
    struct Log {
        std::string written;
        std::vector<std::chrono::milliseconds> timeouts;
    };
    ScriptedConnection(std::shared_ptr<Log> log, char fill, std::size_t length, std::optional<std::uint32_t> owner)
        : log_(std::move(log)), fill_(fill), left_(length), owner_(owner) {}
    platform::Result<void> set_receive_timeout(std::chrono::milliseconds timeout) override {
        log_->timeouts.push_back(timeout);
        return {};
    }
    platform::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (left_ == 0) return 0;
        --left_;
        buffer[0] = static_cast<std::uint8_t>(fill_);
        return 1;
    }
    platform::Result<void> write_all(std::span<const std::uint8_t> bytes) override {
        log_->written.append(bytes.begin(), bytes.end());
        return {};
    }
    std::optional<std::uint32_t> peer_owner() override { return owner_; }

private:
    std::shared_ptr<ScriptedConnection::Log> log_;
    char fill_;
    std::size_t left_;
    std::optional<std::uint32_t> owner_;
};

struct ScriptedRun {
    CommandResult result;
    std::string out;
    ScriptedConnection::Log log;
};

ScriptedRun run_scripted(char fill, std::size_t length, std::optional<std::uint32_t> owner,
                         const platform::MonotonicClock* clock = nullptr) {
    const auto log = std::make_shared<ScriptedConnection::Log>();
    RawTestEndpoint endpoint{kRawTestControlPort, 8s};
    endpoint.connect = [&](std::uint16_t,
                           std::chrono::milliseconds) -> platform::Result<std::unique_ptr<platform::TcpConnection>> {
        return std::make_unique<ScriptedConnection>(log, fill, length, owner);
    };
    if (clock != nullptr) endpoint.clock = clock;
    std::ostringstream out, err;
    auto result = raw_test_request("STATUS", Output{out, err}, endpoint);
    return {std::move(result), out.str(), *log};
}

TEST(RawTestClient, AReplyIsReadUpToItsCap) {
    // No line feed ever comes: the client stops at the cap instead of gathering all of it.
    const ScriptedRun run = run_scripted('x', 4 * kRawTestReplyCap, platform::current_user_id());
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().message, "raw-test reply longer than " + std::to_string(kRawTestReplyCap) + " bytes");
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(run_against(std::string(kRawTestReplyCap - 12, ' ') + "{\"ok\":true}\n").result)
        << "a reply line of the cap's length";
}

TEST(RawTestClient, TheReplyTimeLimitCoversTheWholeReply) {
    // Each look at the clock finds a second gone: a server that keeps handing out bytes has the
    // eight seconds in all, each read only what is left of them.
    struct SteppingClock final : platform::MonotonicClock {
        mutable std::chrono::steady_clock::time_point at{};
        std::chrono::steady_clock::time_point now() const override { return at += 1s; }
    } clock;
    const ScriptedRun run = run_scripted(' ', 1000, platform::current_user_id(), &clock);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().message, "no raw-test reply from the desktop within 8 s");
    EXPECT_EQ(run.log.timeouts, (std::vector<std::chrono::milliseconds>{7s, 6s, 5s, 4s, 3s, 2s, 1s}));
}

TEST(RawTestClient, OnlyAServerOfThisUserIsSpokenTo) {
    const std::uint32_t other = platform::current_user_id() + 1;
    for (const std::optional<std::uint32_t> owner : {std::optional(other), std::optional<std::uint32_t>()}) {
        const ScriptedRun run = run_scripted('\n', 1, owner);
        ASSERT_FALSE(run.result);
        EXPECT_EQ(run.result.error().message, "raw-test control port " + std::to_string(kRawTestControlPort) +
                                                  " is not held by this user's Vokta desktop");
        EXPECT_TRUE(run.log.written.empty()) << "the command line is never sent";
    }
    EXPECT_TRUE(run_against("{\"ok\":true}\n").result) << "a server of this user";
}

}  // namespace
}  // namespace vokta::cli
