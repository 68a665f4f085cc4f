#include "desktop/shell/lib/engine_ports.hpp"

#include <mutex>
#include <string>
#include <utility>

#include "desktop/usb/hid_session/engine_ports.hpp"
#include "desktop/diagnostics/io_trace/engine_trace.hpp"
#include "desktop/runtime_engine/native_loop/trail_publish.hpp"
#include "desktop/diagnostics/trail_stream/trail_server.hpp"
#include "common/build_info.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/input/native_input/native_input.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

namespace vokta::lib {

namespace {

namespace engine_bridge = runtime_engine::engine_bridge;
namespace native_loop = runtime_engine::native_loop;
namespace router = runtime_engine::router;
namespace ws = platform::window_shell;
using hid_session::HidSessionState;

const std::string session_not_running = "session_not_running";

// Touch and pointer reports through the program's HID session state, which holds the session
// that runs at the time of the call.
class SessionPorts final : public engine_bridge::TouchSession,
                           public runtime_engine::pointer_mirror::PointerReportSender {
public:
    explicit SessionPorts(std::shared_ptr<HidSessionState> state) {
        if (state) {
            port_.emplace(std::move(state));
        }
    }

    std::expected<engine_bridge::HidSendReceipt, std::string> send_report(std::uint16_t kind,
                                                                          std::vector<std::uint8_t> report) override {
        if (port_) {
            return port_->send_report(kind, std::move(report));
        }
        return std::unexpected(session_not_running);
    }
    std::expected<std::uint64_t, std::string> ios_submit_handle() override {
        if (port_) {
            return port_->ios_submit_handle();
        }
        return std::unexpected(session_not_running);
    }
    engine_bridge::IosSubmitOutcome send_ios(std::vector<std::uint8_t> report, std::uint64_t generation) override {
        if (port_) {
            return port_->send_ios(std::move(report), generation);
        }
        return std::unexpected(session_not_running);
    }
    void send_ios_cleanup(std::optional<std::uint64_t> generation) override {
        if (port_) {
            port_->send_ios_cleanup(generation);
        }
    }

private:
    std::optional<hid_session::SessionTouchPort> port_;
};

// The shell's handle while it lives. The UI echo's thread may emit after the engine stopped, so
// emissions go through this link, which the managed-state registry cuts when it goes.
struct ShellLink {
    std::mutex mutex;
    ws::AppHandle* app = nullptr;
};

class ShellLinkGuard {
public:
    explicit ShellLinkGuard(std::shared_ptr<ShellLink> link) : link_(std::move(link)) {}
    ~ShellLinkGuard() {
        const std::scoped_lock lock(link_->mutex);
        link_->app = nullptr;
    }
    ShellLinkGuard(const ShellLinkGuard&) = delete;
    ShellLinkGuard& operator=(const ShellLinkGuard&) = delete;
    [[nodiscard]] const std::shared_ptr<ShellLink>& link() const { return link_; }

private:
    std::shared_ptr<ShellLink> link_;
};

std::shared_ptr<ShellLink> shell_link(ws::AppHandle& app) {
    if (auto guard = app.state().get<ShellLinkGuard>()) {
        return guard->link();
    }
    auto link = std::make_shared<ShellLink>();
    link->app = &app;
    (void)app.state().manage(std::make_shared<ShellLinkGuard>(link));
    return link;
}

class ShellEngineApp final : public router::EngineApp {
public:
    explicit ShellEngineApp(ws::AppHandle& app)
        : link_(shell_link(app)),
          session_(std::make_shared<SessionPorts>(app.state().get<HidSessionState>())),
          trace_folder_(app.state().get<io_trace::TraceFolder>()) {}

    std::expected<void, std::string> emit(std::string_view window, std::string_view event,
                                          const json::Value& payload) override {
        const std::scoped_lock lock(link_->mutex);
        if (link_->app == nullptr) {
            return std::unexpected(std::string("window shell stopped"));
        }
        if (auto sent = link_->app->emit_to(window, event, json::to_string(payload)); !sent) {
            return std::unexpected(sent.error().text);
        }
        return {};
    }
    std::shared_ptr<engine_bridge::TouchSession> touch_session() override { return session_; }
    std::shared_ptr<runtime_engine::pointer_mirror::PointerReportSender> pointer_sender() override { return session_; }
    // The first engine build starts the process's trace writer; later ones share it.
    std::shared_ptr<router::IoTraceWriter> io_trace_writer() override {
        if (!trace_folder_) {
            return nullptr;
        }
        return std::make_shared<io_trace::EngineTraceWriter>(io_trace::process_trace(trace_folder_->resolve));
    }

private:
    std::shared_ptr<ShellLink> link_;
    std::shared_ptr<SessionPorts> session_;
    std::shared_ptr<io_trace::TraceFolder> trace_folder_;
};

// The capture request of an engine session, through the native input worker.
class CaptureRequests {
public:
    CaptureRequests(std::shared_ptr<native_input::NativeInput> native, std::uint64_t engine_session)
        : native_(std::move(native)), engine_session_(engine_session) {}
    std::uint64_t set(const engine_bridge::NativeCaptureSpec& spec) const {
        return native_ ? native_->set_capture_spec(engine_session_, spec) : 0;
    }

private:
    std::shared_ptr<native_input::NativeInput> native_;
    std::uint64_t engine_session_;
};

// Report refusals for a program without a HID session state: no report gets a receipt.
class SessionlessReports : public engine_bridge::EngineHost {
public:
    std::optional<engine_bridge::HidSendReceipt> send_keyboard_report(std::uint64_t) final { return std::nullopt; }
    std::optional<engine_bridge::HidSendReceipt> queue_mouse_motion(std::uint8_t, engine_bridge::MouseMotion) final {
        return std::nullopt;
    }
    std::optional<engine_bridge::HidSendReceipt> send_pointer_report(std::uint64_t) final { return std::nullopt; }
    std::optional<engine_bridge::HidSendReceipt> queue_mouse_report(std::span<const std::uint8_t>) final {
        return std::nullopt;
    }
};

// The report operations of `Reports` with the worker's capture and the cursor link's app cursor
// stream (nothing without a cursor link).
template <class Reports>
class ShellEngineHost final : public Reports {
public:
    template <class... ReportArgs>
    explicit ShellEngineHost(CaptureRequests capture, std::shared_ptr<cursor_link::CursorLinkState> phone,
                             ReportArgs&&... args)
        : Reports(std::forward<ReportArgs>(args)...), capture_(std::move(capture)), phone_(std::move(phone)) {}

    void start_app_cursor() override {
        if (phone_) cursor_link::cursor_stream::app_cursor_start(*phone_);
    }
    void stop_app_cursor() override {
        if (phone_) cursor_link::cursor_stream::app_cursor_stop(*phone_);
    }
    void refresh_app_cursor() override {
        if (phone_) cursor_link::cursor_stream::app_cursor_tap_flash(*phone_);
    }
    std::uint64_t set_capture_spec(const engine_bridge::NativeCaptureSpec& spec) override { return capture_.set(spec); }

private:
    CaptureRequests capture_;
    std::shared_ptr<cursor_link::CursorLinkState> phone_;
};

native_loop::NativeInputReadings take_readings(native_input::NativeInput& native) {
    native_input::Counters& c = native.counters();
    const auto take = [](std::atomic<std::uint64_t>& counter) { return counter.exchange(0); };
    const native_input::NativeInputStatus status = native.status();
    return native_loop::NativeInputReadings{
        .foreground_drops = take(c.foreground_drops),
        .no_engine_drops = take(c.no_engine_drops),
        .right_alt_toggles = take(c.right_alt_toggles),
        .capture_changes = take(c.capture_changes),
        .cursor_read_failures = take(c.cursor_read_failures),
        .repeats_dropped = take(c.repeats_dropped),
        .suppressed_drops = take(c.suppressed_drops),
        .rim_foreground = take(c.rim_foreground),
        .rim_sink = take(c.rim_sink),
        .mouse_packets = take(c.mouse_packets),
        .mouse_rim_foreground = take(c.mouse_rim_foreground),
        .overlay_misses = take(c.overlay_misses),
        .accept_coalesced = status.accept_coalesced,
        .input_attached = status.input_attached,
        .capture_overlay = status.capture_overlay,
        .overlay_shown = status.overlay_shown,
    };
}

// The engine's trail frame as the trail stream carries it.
void publish_trail_frame(const native_loop::TrailFrame& frame) {
    trail_stream::TrailFrame out;
    if (frame.pointer) {
        out.cursor = std::pair{frame.pointer->x, frame.pointer->y};
    }
    for (std::size_t slot = 0; slot < out.fingers.size() && slot < frame.slots.size(); ++slot) {
        out.fingers[slot] = {frame.slots[slot].x, frame.slots[slot].down, frame.slots[slot].y};
    }
    out.timestamp_ms = frame.at_ms;
    trail_stream::publish(out);
}

}  // namespace

std::shared_ptr<router::EngineApp> shell_engine_app(ws::AppHandle& app) {
    return std::make_shared<ShellEngineApp>(app);
}

native_loop::EngineBridgeServices engine_bridge_services(ws::AppHandle& app) {
    native_loop::EngineBridgeServices services;
    services.start_native_input = [&app]() -> std::expected<void, std::string> {
        auto native = app.state().get<native_input::NativeInput>();
        if (!native) {
            return std::unexpected(std::string("native_input_unavailable"));
        }
        return native->start();
    };
    services.native_ports = [&app] {
        native_loop::NativeLoopPorts ports;
        ports.app = shell_engine_app(app);
        auto native = app.state().get<native_input::NativeInput>();
        auto session = app.state().get<HidSessionState>();
        auto phone = app.state().get<cursor_link::CursorLinkState>();
        ports.make_host = [native, session,
                           phone](std::uint64_t engine_session) -> std::shared_ptr<engine_bridge::EngineHost> {
            CaptureRequests capture(native, engine_session);
            if (session) {
                return std::make_shared<ShellEngineHost<hid_session::HidSessionEngineHost>>(std::move(capture), phone,
                                                                                            session);
            }
            return std::make_shared<ShellEngineHost<SessionlessReports>>(std::move(capture), phone);
        };
        if (native) {
            ports.take_native_input = [native] { return take_readings(*native); };
        }
        ports.build = std::string(common::kAppVersion);
        ports.publish_trail = &publish_trail_frame;
        return ports;
    };
    services.webview_context = [&app] {
        runtime_engine::webview::WebViewLoopContext context;
        context.app = shell_engine_app(app);
        context.publish_trails = [](router::TrailState& trails, bool& refresh_pending, router::Instant now,
                                    double now_ms) {
            return native_loop::publish_due(trails, refresh_pending, now, now_ms, &publish_trail_frame);
        };
        return context;
    };
    return services;
}

void manage_engine_bridge(ws::AppHandle& app) {
    (void)app.state().manage(std::make_shared<native_loop::EngineBridgeState>(engine_bridge_services(app)));
}

void stop_engine_at_exit(ws::StateRegistry& states) {
    if (auto engine = states.get<native_loop::EngineBridgeState>()) {
        engine->cancel_motion();
        engine->stop();
    }
}

}  // namespace vokta::lib
