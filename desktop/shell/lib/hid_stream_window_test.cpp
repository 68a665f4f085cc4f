// The app's own page in the real window on a private Xvfb display, writing to a real report
// stream as the web app does: the stream's Origin check must admit what WebKitGTK sends for the
// shell's vokta:// scheme. A plain listener the page also connects to shows that Origin as sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/log/testing.hpp"
#include "desktop/shell/lib/asset_table.hpp"
#include "desktop/shell/lib/shell_config.hpp"
#include "desktop/usb/hid_stream/report_stream.hpp"
#include "platform/window_shell/app_origin.hpp"
#include "platform/window_shell/shell.hpp"
#include "platform/window_shell/testing/test_page.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lib {
namespace {

namespace ws = platform::window_shell;
namespace net = boost::asio;
namespace http = boost::beast::http;
using namespace std::chrono_literals;
using tcp = net::ip::tcp;

// Longer than any healthy run; a stuck page ends the shell and fails instead of hanging.
constexpr auto guard_timeout = 90s;

constexpr std::string_view page = R"HTML(<!doctype html>
<html><head><script type="module" src="/assets/stream.js"></script></head><body></body></html>)HTML";

// Shows its Origin to the listener first, then writes to the stream as hidStream.ts does: a
// WebSocket, the token as text, one binary keyboard frame (magic, version, kind 1, length 8).
constexpr std::string_view script = R"JS(
const ipc = window.__VOKTA_IPC__;
let outcome;
try {
  const { url, token, probe } = await ipc.invoke("stream_endpoint", {});
  await new Promise((done) => new WebSocket(probe).addEventListener("close", done));
  outcome = await new Promise((done) => {
    const socket = new WebSocket(url);
    window.hidSocket = socket;
    socket.binaryType = "arraybuffer";
    socket.addEventListener("close", (e) => done({ closedBeforeOpen: e.code }));
    socket.addEventListener("open", () => {
      socket.send(token);
      socket.send(new Uint8Array([0x4b, 1, 1, 8, 0, 0, 4, 0, 0, 0, 0, 0]));
      done({ sent: true });
    });
  });
} catch (e) {
  outcome = { error: String(e) };
}
await ipc.invoke("report", outcome);
)JS";

// The page policy of the real program, so that a policy that stops allowing the stream fails here.
ws::ShellConfig page_shell_config(const std::filesystem::path& data) {
    ws::ShellConfig config;
    config.identifier = "com.example.hid-stream-window-test";
    config.product_name = "Stream Test";
    ws::WindowConfig main;
    main.label = "main";
    main.width = 400;
    main.height = 300;
    config.windows = {main};
    config.assets = ws::testing::page_files({{"index.html", page}, {"assets/stream.js", script}});
    config.content_security_policy = lib::content_security_policy(lib::AssetTable({}, {}));
    config.data_directory = data;
    return config;
}

// A plain listener on 127.0.0.1 that reads one HTTP request head and hangs up: the Origin a page
// sends, whether or not a server would admit it.
class OriginProbe {
public:
    OriginProbe() {
        acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
            if (error) return;
            socket_.emplace(std::move(socket));
            http::async_read(*socket_, buffer_, request_, [this](boost::system::error_code read_error, std::size_t) {
                if (!read_error) {
                    const auto origin = request_.find(http::field::origin);
                    origin_ = origin == request_.end() ? "(none)" : std::string(origin->value());
                }
                socket_->close();
            });
        });
        thread_ = std::jthread([this] { io_.run_for(guard_timeout); });
    }

    ~OriginProbe() { io_.stop(); }
    OriginProbe(const OriginProbe&) = delete;
    OriginProbe& operator=(const OriginProbe&) = delete;

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/probe"; }

    // The Origin header of the request read, "(none)" without one; nothing when no request came.
    std::optional<std::string> finish() {
        io_.stop();
        thread_ = {};
        return origin_;
    }

private:
    net::io_context io_;
    tcp::acceptor acceptor_{io_, tcp::endpoint(net::ip::address_v4::loopback(), 0)};
    std::optional<tcp::socket> socket_;
    boost::beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    std::optional<std::string> origin_;
    std::jthread thread_;
};

// What the page reported: whether its socket to the stream opened and took the token and frame.
bool page_sent(const json::Value& outcome) { return outcome.is_object() && outcome.value("sent", false); }

class HidStreamInTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto display = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(display) << display.error().text;
        display_.emplace(std::move(*display));
        vokta::testing::display::use_for_gtk(*display_);
        data_ = scratch_.path() / "data";

        auto inbox = hid_session::make_inbox({});
        receiver_.emplace(std::move(inbox.receiver));
        hid_session::StreamContext context;
        context.inbox = std::move(inbox.sender);
        context.counters = std::make_shared<hid_session::HidQueueCounters>();
        context.session_active = std::make_shared<std::atomic<bool>>(true);
        context.emit_failure = [](std::string_view, std::string_view) {};
        auto opened = hid_stream::open_report_stream(std::move(context));
        ASSERT_TRUE(opened) << opened.error();
        stream_ = std::move(*opened);
    }
    void TearDown() override {
        if (stream_) {
            stream_->stop();
            EXPECT_FALSE(stream_->join());
        }
    }

    // True once a report has reached the session's inbox, waiting up to `timeout`.
    bool wait_for_report(std::chrono::milliseconds timeout) {
        return vokta::testing::eventually(
            [&] {
                std::vector<hid_session::WorkerMessage> messages;
                (void)receiver_->drain(messages);
                for (auto& message : messages) {
                    reports_.push_back(std::get<hid_session::message::Report>(std::move(message)));
                }
                return !reports_.empty();
            },
            timeout);
    }

    std::optional<vokta::testing::display::XvfbDisplay> display_;
    const vokta::testing::ScratchFolder scratch_;
    std::filesystem::path data_;
    std::optional<hid_session::InboxReceiver> receiver_;
    std::unique_ptr<hid_session::ReportStream> stream_;
    std::vector<hid_session::message::Report> reports_;
};

TEST_F(HidStreamInTheWindow, TheAppsOwnPageIsAdmittedByTheOriginCheck) {
    log::testing::CapturedLog log;
    OriginProbe probe;
    json::Value outcome;
    bool reached_inbox = false;
    std::jthread waiter;

    auto handler = [&](ws::AppHandle& app, ws::CommandCall call) -> bool {
        if (call.name == "stream_endpoint") {
            call.reply.resolve(json::to_string(json::map_object(
                {{"url", stream_->endpoint().url}, {"token", stream_->endpoint().token}, {"probe", probe.url()}})));
        } else if (call.name == "report") {
            call.reply.resolve("null");
            outcome = *call.payload.json();
            // The page cannot see its frame arrive; the shell stays up until it has or cannot.
            waiter = std::jthread([this, &app, &reached_inbox, sent = page_sent(outcome)] {
                reached_inbox = sent && wait_for_report(30s);
                app.request_exit(0);
            });
        } else {
            return false;
        }
        return true;
    };
    auto shell = ws::build_shell(ws::ShellParts{page_shell_config(data_), nullptr, handler, {}, {}, {}});
    ASSERT_TRUE(shell) << shell.error().text;
    ws::AppHandle& app = (*shell)->handle();
    std::optional<ws::testing::ExitGuard> guard(std::in_place, app, guard_timeout);
    const int code = (*shell)->run([](ws::AppHandle&, ws::RunEvent) {});
    guard.reset();
    waiter = {};
    const std::optional<std::string> sent_origin = probe.finish();

    EXPECT_EQ(code, 0) << "the page never reported";
    if (sent_origin) {
        EXPECT_EQ(*sent_origin, ws::kAppOrigin)
            << "WebKitGTK's Origin for the page at " << ws::kAppOrigin << " is not the app origin the stream admits";
    } else {
        ADD_FAILURE() << "no request of the page reached the plain listener: " << json::to_string(outcome);
    }
    EXPECT_TRUE(page_sent(outcome)) << "the page's socket to the stream: " << json::to_string(outcome) << "\n"
                                    << log::testing::describe(log.events());
    ASSERT_TRUE(reached_inbox) << "the page's frame never reached the session's inbox";
    ASSERT_EQ(reports_.size(), 1U);
    EXPECT_EQ(reports_[0].kind, std::uint16_t{1});
    EXPECT_EQ(reports_[0].bytes, (std::vector<std::uint8_t>{0, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(log.find("hid stream websocket accept failed"));
}

}  // namespace
}  // namespace vokta::lib
