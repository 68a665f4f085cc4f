#include "testing/phone_app/phone_app.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/thread_name.hpp"

namespace vokta::testing::phone_app {

namespace {

// Large enough to see any datagram whole, so an oversized one from the desktop shows as such.
constexpr std::size_t receive_buffer_bytes = 65536;
// How often the thread looks at its timers and at a stop request while nothing arrives.
constexpr int poll_timeout_ms = 20;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

[[noreturn]] void fail(int error, const char* what) { throw std::system_error(error, std::generic_category(), what); }

}  // namespace

PhoneApp::PhoneApp(PhoneAppOptions options)
    : desktop_port_(options.desktop_port),
      logic_(options.clock != nullptr ? *options.clock : platform::system_monotonic_clock(),
             std::move(options.profile)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) fail(errno, "phone app socket");
    const auto address = loopback(options.local_port);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(socket_);
        fail(error, "phone app bind");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { run(); });
}

PhoneApp::~PhoneApp() {
    stop();
    ::close(socket_);
}

void PhoneApp::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
}

std::uint16_t PhoneApp::destination() const { return logic_.discovered_port().value_or(desktop_port_); }

void PhoneApp::transmit(std::string_view bytes, std::uint16_t to) const {
    const auto address = loopback(to);
    // A lost datagram is what UDP does; the tests see it as a missing answer.
    [[maybe_unused]] const auto sent = ::sendto(socket_, bytes.data(), bytes.size(), 0,
                                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

void PhoneApp::run() {
    [[maybe_unused]] const auto named = platform::set_current_thread_name("phone-app-udp");
    std::vector<char> buffer(receive_buffer_bytes);
    for (;;) {
        pollfd fd{socket_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, poll_timeout_ms);
        std::vector<std::string> replies;
        std::uint16_t to = 0;
        if (ready > 0 && (fd.revents & POLLIN) != 0) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto got = ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                        &length);
            if (got >= 0) {
                const std::lock_guard lock(mutex_);
                replies = logic_.receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                                         ntohs(from.sin_port));
            }
        }
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (auto& due : logic_.tick()) replies.push_back(std::move(due));
            to = destination();
        }
        // A datagram is shown to the test only once its answers have left, so a test that saw a
        // request always finds its answer sent.
        for (const auto& reply : replies) transmit(reply, to);
        {
            const std::lock_guard lock(mutex_);
            published_ = logic_.inbound().size();
        }
        changed_.notify_all();
    }
}

std::string PhoneApp::discover(std::string nonce, std::optional<std::string> desktop_id) {
    send_made([&](PhoneLogic& logic) {
        if (nonce.empty()) nonce = "nonce-" + std::to_string(port_) + "-" + std::to_string(++nonces_);
        return logic.discover(nonce, std::move(desktop_id));
    });
    return nonce;
}

void PhoneApp::hello_with_code(std::string_view code) {
    send_made([&](PhoneLogic& logic) { return logic.hello_with_code(code); });
}

void PhoneApp::hello_trusted() {
    send_made([](PhoneLogic& logic) { return logic.hello_trusted(); });
}

void PhoneApp::hello(const Hello& hello) {
    send_made([&](PhoneLogic& logic) { return logic.hello(hello); });
}

void PhoneApp::ping(std::string_view arg) {
    send_made([&](PhoneLogic& logic) { return logic.ping(arg); });
}

void PhoneApp::send_device(const DeviceFingerprint& device) {
    send_made([&](PhoneLogic& logic) { return logic.device(device); });
}

void PhoneApp::send_display_state(std::string_view document) {
    send_made([&](PhoneLogic& logic) { return logic.display_state(document); });
}

void PhoneApp::send_display_state(std::uint32_t seq, std::string_view document) {
    send_made([&](PhoneLogic& logic) { return logic.display_state(seq, document); });
}

void PhoneApp::send_display_dirty(std::string_view reason) {
    send_made([&](PhoneLogic& logic) { return logic.display_dirty(reason); });
}

void PhoneApp::send_rotation(std::uint16_t rotation, std::uint32_t width, std::uint32_t height) {
    send_made([&](PhoneLogic& logic) { return logic.rotation(rotation, width, height); });
}

void PhoneApp::send_cal_report(std::string_view session_id, std::string_view name, std::string_view args) {
    send_made([&](PhoneLogic& logic) { return logic.cal_report(session_id, name, args); });
}

void PhoneApp::send_cal_report(std::string_view session_id, std::uint32_t seq, std::string_view name,
                               std::string_view args) {
    send_made([&](PhoneLogic& logic) { return logic.cal_report(session_id, seq, name, args); });
}

void PhoneApp::send_context_ready(std::uint64_t epoch, std::uint32_t generation, std::int32_t display_id) {
    send_made([&](PhoneLogic& logic) { return logic.context_ready(epoch, generation, display_id); });
}

void PhoneApp::send_log(std::string_view text) {
    send_made([&](PhoneLogic& logic) { return logic.log(text); });
}

void PhoneApp::send_log2(std::string_view session_id, std::uint64_t app_seq, std::uint64_t app_mono_ms,
                         std::int64_t app_session_ms, std::string_view text) {
    send_made([&](PhoneLogic& logic) { return logic.log2(session_id, app_seq, app_mono_ms, app_session_ms, text); });
}

void PhoneApp::send_cdiag(std::string_view report_json) {
    send_made([&](PhoneLogic& logic) { return logic.cdiag(report_json); });
}

void PhoneApp::send_arrival_report() {
    send_made([](PhoneLogic& logic) { return logic.arrival_report(); });
}

void PhoneApp::send_raw(std::string bytes) {
    send_made([&](PhoneLogic& logic) { return logic.raw(std::move(bytes)); });
}

void PhoneApp::send_hostile(Hostile kind, const HostileContext& context) { send_raw(hostile_datagram(kind, context)); }

void PhoneApp::answer_cal(std::string name, CalAnswer answer) {
    with_logic([&](PhoneLogic& logic) { logic.answer_cal(std::move(name), std::move(answer)); });
}

void PhoneApp::answer_cal_default(CalAnswer answer) {
    with_logic([&](PhoneLogic& logic) { logic.answer_cal_default(std::move(answer)); });
}

void PhoneApp::answer_context(ContextAnswer answer) {
    with_logic([&](PhoneLogic& logic) { logic.answer_context(answer); });
}

void PhoneApp::set_keepalive(std::optional<std::chrono::milliseconds> interval) {
    with_logic([&](PhoneLogic& logic) { logic.set_keepalive(interval); });
}

std::optional<Pairing> PhoneApp::pairing() const {
    const std::lock_guard lock(mutex_);
    return logic_.pairing();
}

bool PhoneApp::linked() const {
    const std::lock_guard lock(mutex_);
    return logic_.linked();
}

void PhoneApp::script_touch_screen(TouchScreenScript script) {
    with_logic([&](PhoneLogic& logic) { logic.script_touch_screen(std::move(script)); });
}

void PhoneApp::feed_touch_report(std::span<const std::uint8_t> report) {
    std::vector<std::string> replies;
    std::uint16_t to = 0;
    {
        const std::lock_guard lock(mutex_);
        replies = logic_.touch_report(report);
        to = destination();
    }
    for (const auto& reply : replies) transmit(reply, to);
    changed_.notify_all();
}

std::function<void(std::span<const std::uint8_t>)> PhoneApp::touch_sink() {
    return [this](std::span<const std::uint8_t> report) { feed_touch_report(report); };
}

void PhoneApp::send_screen_state() {
    send_made([](PhoneLogic& logic) { return logic.screen_state(); });
}

std::vector<TouchRecord> PhoneApp::touches() const {
    const std::lock_guard lock(mutex_);
    return logic_.touch_screen().touches();
}

bool PhoneApp::wait_for_touches(std::chrono::milliseconds timeout, std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return logic_.touch_screen().touches().size() >= count; });
}

std::vector<Inbound> PhoneApp::received() const {
    const std::lock_guard lock(mutex_);
    const auto& all = logic_.inbound();
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(published_)};
}

std::size_t PhoneApp::received_count() const {
    const std::lock_guard lock(mutex_);
    return published_;
}

std::vector<Outbound> PhoneApp::sent() const {
    const std::lock_guard lock(mutex_);
    return logic_.outbound();
}

}  // namespace vokta::testing::phone_app
