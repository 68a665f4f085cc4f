#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"

#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/fingers/finger_drops.hpp"
#include "platform/thread_name.hpp"

namespace vokta::runtime_engine::native_loop {

namespace {

constexpr std::string_view not_running = "engine_not_running";

std::optional<InputPath> parse_input_path(std::optional<std::string_view> text) {
    if (!text || *text == "native") {
        return InputPath::native;
    }
    if (*text == "legacy_webview") {
        return InputPath::legacy_webview;
    }
    return std::nullopt;
}

platform::Result<LoopWaiterParts> default_waiter() {
    auto waiter = precise_wait::PreciseWaiter::create();
    if (!waiter) {
        return std::unexpected(waiter.error());
    }
    precise_wait::Waker wake = waiter->waker();
    return LoopWaiterParts{precise_loop_waiter(std::move(*waiter)), std::move(wake)};
}

}  // namespace

std::string_view input_path_text(InputPath path) { return path == InputPath::native ? "native" : "legacy_webview"; }

std::expected<std::thread, std::string> spawn_engine_thread(std::function<void()> body) {
    try {
        return std::thread([body = std::move(body)] {
            (void)platform::set_current_thread_name(engine_thread_name);
            body();
        });
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
}

EngineBridgeState::EngineBridgeState(EngineBridgeServices services)
    : services_(std::move(services)),
      accumulator_(services_.accumulator != nullptr ? services_.accumulator : &webview::process_motion_accumulator()) {}

EngineBridgeState::~EngineBridgeState() { stop(); }

std::expected<EngineBridgeState::EngineThread, std::string> EngineBridgeState::spawn(std::function<void()> body) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto wrapped = [ended, body = std::move(body)] {
        body();
        ended->store(true, std::memory_order_release);
    };
    auto thread = services_.spawn ? services_.spawn(std::move(wrapped)) : spawn_engine_thread(std::move(wrapped));
    if (!thread) {
        return std::unexpected("engine_thread_spawn_failed: " + thread.error());
    }
    return EngineThread{std::move(*thread), std::move(ended)};
}

void EngineBridgeState::join(EngineThread& thread) {
    if (thread.thread.joinable()) {
        thread.thread.join();
    }
}

void EngineBridgeState::join_retired() {
    std::vector<EngineThread> retired;
    {
        const std::scoped_lock lock(retired_mutex_);
        retired.swap(retired_);
    }
    for (EngineThread& thread : retired) {
        join(thread);
    }
}

std::expected<void, std::string> EngineBridgeState::start(std::optional<std::string_view> input_path) {
    const std::optional<InputPath> path = parse_input_path(input_path);
    if (!path) {
        return std::unexpected("engine_bad_input_path: " + std::string(*input_path));
    }
    join_retired();
    const std::scoped_lock lock(mutex_);
    // An engine whose thread ended on its own is cleared away, so the start can begin afresh. A
    // native thread closes its queue first thing when it ends; only it closes a queue still here.
    if (auto* native = std::get_if<NativeEngine>(&slot_); native && native->queue->closed()) {
        join(native->thread);
        slot_ = std::monostate{};
    } else if (auto* web = std::get_if<WebViewEngine>(&slot_); web && web->thread.ended->load()) {
        join(web->thread);
        slot_ = std::monostate{};
    }
    if (!std::holds_alternative<std::monostate>(slot_)) {
        const InputPath current = std::holds_alternative<NativeEngine>(slot_) ? InputPath::native
                                                                              : InputPath::legacy_webview;
        if (current != *path) {
            return std::unexpected(std::string("engine_input_path_mismatch"));
        }
        if (current == InputPath::legacy_webview) {
            accumulator_->set_enabled(true);
        }
        return {};
    }
    fingers::reset_finger_drops();
    auto started = *path == InputPath::native ? start_native() : start_webview();
    if (!started) {
        return started;
    }
    VOKTA_LOG_INFO(log_target, "runtime engine started", {"input_path", input_path_text(*path)});
    return {};
}

std::expected<void, std::string> EngineBridgeState::start_webview() {
    accumulator_->reset();
    accumulator_->clear_flush_pending();
    webview::WebViewChannel channel = webview::make_webview_channel();
    webview::WebViewLoopContext context = services_.webview_context ? services_.webview_context()
                                                                    : webview::WebViewLoopContext{};
    context.inbox = std::move(channel.receiver);
    context.io_log_on = [this] { return io_log_on(); };
    context.accumulator = accumulator_;
    auto shared_context = std::make_shared<webview::WebViewLoopContext>(std::move(context));
    auto thread = spawn([shared_context] { webview::webview_engine_loop(std::move(*shared_context)); });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    slot_ = WebViewEngine{std::move(channel.sender), std::move(*thread)};
    accumulator_->set_enabled(true);
    return {};
}

std::expected<void, std::string> EngineBridgeState::start_native() {
    if (services_.start_native_input) {
        if (auto worker = services_.start_native_input(); !worker) {
            return std::unexpected(worker.error());
        }
    }
    auto parts = services_.make_waiter ? services_.make_waiter() : default_waiter();
    if (!parts) {
        return std::unexpected("engine_queue_failed: " + parts.error().text);
    }
    auto queue = std::make_shared<engine_bridge::EngineInputQueue>(parts->wake);
    const std::uint64_t session = session_counter_.fetch_add(1);
    NativeLoopPorts ports = services_.native_ports ? services_.native_ports() : NativeLoopPorts{};
    ports.io_log_on = [this] { return io_log_on(); };
    auto body = [ports = std::make_shared<NativeLoopPorts>(std::move(ports)), queue,
                 waiter = std::make_shared<std::unique_ptr<LoopWaiter>>(std::move(parts->waiter)),
                 session] { native_engine_loop(std::move(*ports), queue, std::move(*waiter), session); };
    auto thread = spawn(std::move(body));
    if (!thread) {
        return std::unexpected(thread.error());
    }
    slot_ = NativeEngine{session, std::move(queue), std::move(*thread)};
    return {};
}

void EngineBridgeState::stop() {
    accumulator_->disable_and_reset();
    Slot taken;
    {
        const std::scoped_lock lock(mutex_);
        taken = std::exchange(slot_, std::monostate{});
    }
    if (auto* native = std::get_if<NativeEngine>(&taken)) {
        VOKTA_LOG_INFO(log_target, "runtime engine stopping (native)", {"session", native->session});
        native->queue->post_control(engine_bridge::ControlScope::all, engine_bridge::ControlReason::stop);
        native->queue->close();
        join(native->thread);
    } else if (auto* web = std::get_if<WebViewEngine>(&taken)) {
        (void)web->sender.send(webview::StopMessage{});
        join(web->thread);
    }
    taken = std::monostate{};
    join_retired();
}

void EngineBridgeState::cancel_motion() {
    accumulator_->disable_and_reset();
    stop_without_waiting();
}

void EngineBridgeState::stop_without_waiting() {
    const std::scoped_lock lock(mutex_);
    if (auto* native = std::get_if<NativeEngine>(&slot_)) {
        NativeEngine engine = std::move(*native);
        slot_ = std::monostate{};
        engine.queue->post_control(engine_bridge::ControlScope::all, engine_bridge::ControlReason::stop);
        engine.queue->close();
        const std::scoped_lock retired_lock(retired_mutex_);
        retired_.push_back(std::move(engine.thread));
    } else if (auto* web = std::get_if<WebViewEngine>(&slot_)) {
        (void)web->sender.send(webview::ReleaseAllMessage{});
    }
}

std::expected<void, std::string> EngineBridgeState::submit(engine_bridge::EngineInputEvent event, std::uint64_t cost) {
    const std::scoped_lock lock(mutex_);
    auto* native = std::get_if<NativeEngine>(&slot_);
    if (native == nullptr) {
        return std::unexpected(
            std::string(std::holds_alternative<WebViewEngine>(slot_) ? "engine_legacy_input_path" : not_running));
    }
    auto pushed = native->queue->push_input(std::move(event), cost);
    if (!pushed) {
        return std::unexpected(
            std::string(pushed.error() == engine_bridge::PushRefusal::Full ? "engine_queue_full" : not_running));
    }
    return {};
}

std::expected<void, std::string> EngineBridgeState::send_webview(webview::WebViewEngineMessage message) {
    const std::scoped_lock lock(mutex_);
    auto* web = std::get_if<WebViewEngine>(&slot_);
    if (web == nullptr) {
        return std::unexpected(
            std::string(std::holds_alternative<NativeEngine>(slot_) ? "engine_native_input_path" : not_running));
    }
    if (!web->sender.send(std::move(message))) {
        return std::unexpected(std::string("engine_thread_gone"));
    }
    return {};
}

std::expected<void, std::string> EngineBridgeState::submit_trace(std::string kind, json::Value fields) {
    if (running() == Running::native) {
        const std::uint64_t cost = json::to_string(fields).size();
        return submit(
            engine_bridge::events::TraceEvent{std::make_shared<json::Value>(std::move(fields)), std::move(kind)}, cost);
    }
    return send_webview(webview::TraceEventMessage{std::move(fields), std::move(kind)});
}

void EngineBridgeState::io_log_json(std::string_view text) {
    if (!io_log_on()) {
        return;
    }
    json::Result<json::Value> parsed = json::parse(text);
    json::Value fields = parsed ? std::move(*parsed) : json::map_object({{"raw", std::string(text)}});
    (void)submit_trace("ios_check", std::move(fields));
}

void EngineBridgeState::push_session_event() {
    const std::scoped_lock lock(mutex_);
    if (auto* native = std::get_if<NativeEngine>(&slot_)) {
        (void)native->queue->push_input(engine_bridge::events::HidSessionChanged{}, 0);
    }
}

bool EngineBridgeState::accumulate_motion(std::int64_t dx, std::int64_t dy,
                                          std::optional<webview::CaptureMotionBatch> batch) {
    return webview::accumulate_motion(*accumulator_, *this, dx, dy, std::move(batch));
}

bool EngineBridgeState::with_webview(const std::function<bool(const webview::WebViewSender&)>& step) {
    const std::scoped_lock lock(mutex_);
    auto* web = std::get_if<WebViewEngine>(&slot_);
    return web != nullptr && step(web->sender);
}

Running EngineBridgeState::running() const {
    const std::scoped_lock lock(mutex_);
    if (std::holds_alternative<NativeEngine>(slot_)) {
        return Running::native;
    }
    return std::holds_alternative<WebViewEngine>(slot_) ? Running::webview : Running::stopped;
}

std::optional<std::uint64_t> EngineBridgeState::native_session() const {
    const std::scoped_lock lock(mutex_);
    if (const auto* native = std::get_if<NativeEngine>(&slot_)) {
        return native->session;
    }
    return std::nullopt;
}

}  // namespace vokta::runtime_engine::native_loop
