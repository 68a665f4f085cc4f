#include "desktop/usb/hid_session/fake_transport.hpp"

namespace vokta::hid_session::testing {

bool TransportScript::wait_for_attempts(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return attempted.size() >= count; });
}

bool TransportScript::wait_closed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return closed; });
}

std::vector<SentReport> TransportScript::attempts() const {
    const std::scoped_lock lock(mutex);
    return attempted;
}

std::vector<SentReport> TransportScript::delivered() const {
    const std::scoped_lock lock(mutex);
    return accepted;
}

int TransportScript::rebuilds() const {
    const std::scoped_lock lock(mutex);
    return rebuild_calls;
}

void FakeTransport::bind_closed_flag(hid_transport::ClosedFlag flag) {
    const std::scoped_lock lock(script_->mutex);
    script_->bound_flag = std::move(flag);
}

std::expected<void, hid_transport::HidSendError> FakeTransport::send_report(std::uint16_t kind,
                                                                            std::span<const std::uint8_t> report) {
    SentReport sent{kind, std::vector<std::uint8_t>(report.begin(), report.end()), context_};
    if (script_->clock != nullptr) script_->clock->advance(script_->send_time);
    {
        const std::scoped_lock lock(script_->mutex);
        script_->attempted.push_back(sent);
    }
    script_->changed.notify_all();
    std::expected<void, hid_transport::HidSendError> answer;
    if (script_->on_send) answer = script_->on_send(sent);
    if (answer) {
        const std::scoped_lock lock(script_->mutex);
        script_->accepted.push_back(std::move(sent));
    }
    return answer;
}

std::expected<void, std::string> FakeTransport::rebuild() {
    {
        const std::scoped_lock lock(script_->mutex);
        ++script_->rebuild_calls;
    }
    if (script_->on_rebuild) return script_->on_rebuild();
    return {};
}

std::optional<hid_transport::MovePace> FakeTransport::move_pace() {
    if (script_->on_pace) script_->on_pace();
    return script_->pace;
}

void FakeTransport::set_send_context(std::optional<hid_transport::SendContext> context) { context_ = context; }

void FakeTransport::close() {
    {
        const std::scoped_lock lock(script_->mutex);
        script_->closed = true;
    }
    script_->changed.notify_all();
}

}  // namespace vokta::hid_session::testing
