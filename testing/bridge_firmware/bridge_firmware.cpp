#include "testing/bridge_firmware/bridge_firmware.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include "platform/thread_name.hpp"

namespace vokta::testing::bridge_firmware {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Setting names the firmware stores: up to 24 printable characters, no bar.
constexpr std::size_t max_name_part = 24;

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

std::uint32_t baud_of(speed_t speed) {
    static constexpr std::array<std::pair<speed_t, std::uint32_t>, 17> speeds{{
        {B1200, 1200},
        {B2400, 2400},
        {B4800, 4800},
        {B9600, 9600},
        {B19200, 19200},
        {B38400, 38400},
        {B57600, 57600},
        {B115200, 115200},
        {B230400, 230400},
        {B460800, 460800},
        {B500000, 500000},
        {B576000, 576000},
        {B921600, 921600},
        {B1000000, 1000000},
        {B1500000, 1500000},
        {B2000000, 2000000},
        {B3000000, 3000000},
    }};
    for (const auto& [constant, baud] : speeds) {
        if (constant == speed) return baud;
    }
    return 0;
}

std::string profile_word(Profile profile) { return profile == Profile::Ios ? "ios" : "android"; }

std::string hid_line(HidState state) { return state == HidState::Ready ? "HID ready" : "hid waiting"; }

std::vector<std::string> identification_lines(const Identity& id) {
    std::vector<std::string> lines{"MAC:" + id.board_id, "NAME:" + id.manufacturer + "|" + id.product,
                                   "VER:" + id.version};
    if (id.profile) lines.push_back("PROFILE:" + profile_word(*id.profile));
    lines.push_back("HANDSHAKE:vokta-" + std::to_string(id.protocol));
    return lines;
}

bool name_part_valid(std::string_view part) {
    if (part.size() > max_name_part) return false;
    for (const char ch : part) {
        if (ch < 0x20 || ch > 0x7E) return false;
    }
    return true;
}

std::optional<std::pair<std::string, std::string>> parse_name(std::string_view text) {
    const auto bar = text.find('|');
    if (bar == std::string_view::npos || text.find('|', bar + 1) != std::string_view::npos) return std::nullopt;
    const auto manufacturer = text.substr(0, bar);
    const auto product = text.substr(bar + 1);
    if (product.empty() || !name_part_valid(manufacturer) || !name_part_valid(product)) return std::nullopt;
    return std::pair{std::string(manufacturer), std::string(product)};
}

Bytes line_bytes(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
    return bytes;
}

}  // namespace

struct BridgeFirmware::State {
    int master = -1;
    int slave = -1;  // held open so the master never sees a hang-up while the host reopens the port
    int wake = -1;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    FirmwareBehaviour behaviour;
    bool app_link_enabled = false;
    std::deque<Bytes> outbox;  // one line or frame each, the unit a split write cuts up
    std::vector<ReceivedCommand> commands;
    std::vector<Envelope> envelopes;
    std::vector<Clock::time_point> envelope_arrivals;
    std::uint64_t withheld = 0;
    std::uint64_t writes = 0;

    DownlinkReader reader;  // the firmware thread's alone

    ~State() {
        for (const int fd : {master, slave, wake}) {
            if (fd >= 0) ::close(fd);
        }
    }

    void queue(Bytes bytes) {
        {
            const std::lock_guard lock(mutex);
            outbox.push_back(std::move(bytes));
        }
        signal();
    }

    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
    }

    void drain_wake() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto taken = ::read(wake, &count, sizeof count);
    }

    std::uint32_t host_baud() const {
        termios settings{};
        // On the master this reads the slave's settings: the speed the host configured.
        if (::tcgetattr(master, &settings) != 0) return 0;
        return baud_of(::cfgetospeed(&settings));
    }

    bool talks_at(const FirmwareBehaviour& b, std::uint32_t baud) const {
        return !b.silent && (!b.answer_baud || *b.answer_baud == baud);
    }

    std::size_t host_unread() const {
        int pending = 0;
        if (::ioctl(slave, FIONREAD, &pending) != 0) return 0;
        return static_cast<std::size_t>(pending);
    }

    // Waits until a piece has reached the host's side and the host has read all of it, so the
    // next piece lands in a read of its own.
    void await_taken() const {
        const auto landed_by = Clock::now() + std::chrono::milliseconds(50);
        // The host may take a piece moments after it lands, so look without pausing.
        while (host_unread() == 0 && Clock::now() < landed_by && !stopping) {
            std::this_thread::yield();
        }
        const auto taken_by = Clock::now() + std::chrono::seconds(2);
        while (host_unread() > 0 && Clock::now() < taken_by && !stopping) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    void write_all(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty() && !stopping) {
            const auto written = ::write(master, bytes.data(), bytes.size());
            if (written > 0) {
                bytes = bytes.subspan(static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno != EAGAIN && errno != EINTR) return;
            // The host's side is full: wait for room, or for the owner to stop the firmware.
            pollfd fds[]{{master, POLLOUT, 0}, {wake, POLLIN, 0}};
            ::poll(fds, 2, 50);
            if (fds[1].revents & POLLIN) drain_wake();
        }
    }

    void emit(const Bytes& unit) {
        if (unit.empty()) return;
        FirmwareBehaviour b;
        {
            const std::lock_guard lock(mutex);
            b = behaviour;
        }
        if (!talks_at(b, host_baud())) {
            const std::lock_guard lock(mutex);
            withheld += unit.size();
            return;
        }
        const std::size_t pieces = std::clamp<std::size_t>(b.split_into, 1, unit.size());
        std::size_t at = 0;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const std::size_t end = unit.size() * (piece + 1) / pieces;
            write_all(std::span(unit).subspan(at, end - at));
            at = end;
            {
                const std::lock_guard lock(mutex);
                ++writes;
            }
            if (pieces > 1) await_taken();
        }
    }

    void emit_lines(const std::vector<std::string>& lines) {
        for (const auto& line : lines) emit(line_bytes(line));
    }

    void flush_outbox() {
        for (;;) {
            Bytes unit;
            {
                const std::lock_guard lock(mutex);
                if (outbox.empty()) return;
                unit = std::move(outbox.front());
                outbox.pop_front();
            }
            emit(unit);
        }
    }

    // The firmware's answer to one command line; empty when it says nothing.
    std::vector<std::string> answer(const CommandLine& command) {
        const std::lock_guard lock(mutex);
        Identity& id = behaviour.identity;
        const std::string_view text = command.text;
        if (command.too_long) return {"ERR:LINE_TOO_LONG"};
        if (text.empty()) return {};
        for (const ScriptedAnswer& scripted : behaviour.scripted_answers) {
            if (text.starts_with(scripted.command_prefix)) return scripted.lines;
        }
        if (text == "PING") {
            auto lines = identification_lines(id);
            lines.push_back(hid_line(behaviour.hid));
            return lines;
        }
        if (text == "GET_NAME") return {"NAME:" + id.manufacturer + "|" + id.product};
        if (text == "ENABLE_APPLINK" && id.protocol >= 3) {
            if (behaviour.ignores_applink) return {};
            app_link_enabled = true;
            return {"OK:APPLINK"};
        }
        if (text.starts_with("SET_NAME:") && id.protocol >= 2) {
            const auto name = parse_name(text.substr(9));
            if (!name) return {"ERR:NAME_INVALID"};
            if (behaviour.store_fails) return {"ERR:NAME_STORE_FAILED"};
            std::tie(id.manufacturer, id.product) = *name;
            return reenumeration("OK:NAME_SET");
        }
        if (text.starts_with("SET_PROFILE:") && id.protocol >= 5) {
            const auto word = text.substr(12);
            if (word != "ios" && word != "android") return {"ERR:PROFILE_INVALID"};
            if (behaviour.store_fails) return {"ERR:PROFILE_STORE_FAILED"};
            id.profile = word == "ios" ? Profile::Ios : Profile::Android;
            return reenumeration("OK:PROFILE_SET");
        }
        return {"ERR:UNKNOWN_COMMAND"};
    }

    // A stored setting takes effect when the board comes back on the phone's bus. Caller holds
    // the lock.
    std::vector<std::string> reenumeration(std::string acknowledgement) const {
        std::vector<std::string> lines{std::move(acknowledgement), hid_line(HidState::Waiting)};
        for (auto& line : identification_lines(behaviour.identity)) lines.push_back(std::move(line));
        lines.push_back(hid_line(behaviour.hid));
        return lines;
    }

    void take(std::span<const std::uint8_t> bytes, Clock::time_point read_at) {
        const std::uint32_t baud = host_baud();
        for (auto& item : reader.push(bytes)) {
            if (auto* command = std::get_if<CommandLine>(&item)) {
                bool talking = false;
                {
                    // Recorded before it is answered, so a test that saw the answer sees the line.
                    const std::lock_guard lock(mutex);
                    talking = talks_at(behaviour, baud);
                    commands.push_back({command->text, baud});
                }
                // At another speed the board would read garbage: the line is kept for the test
                // but not acted on.
                if (talking) emit_lines(answer(*command));
            } else {
                auto& envelope = std::get<Envelope>(item);
                bool answer_probe = false;
                {
                    const std::lock_guard lock(mutex);
                    if (behaviour.phone_answers_probes && app_link_enabled && talks_at(behaviour, baud) &&
                        (envelope.kind == envelope_app_link || envelope.kind == envelope_app_link_cursor)) {
                        const auto frame = decode_frame(envelope.payload);
                        answer_probe = frame && frame->type == probe_frame_type;
                    }
                    envelopes.push_back(std::move(envelope));
                    envelope_arrivals.push_back(read_at);
                }
                if (answer_probe) queue(encode_frame(AppLinkFrame{probe_frame_type, 0, {}}));
            }
        }
    }

    void run() {
        [[maybe_unused]] const auto named = platform::set_current_thread_name("bridge-firmware");
        std::array<std::uint8_t, 4096> buffer{};
        while (!stopping) {
            flush_outbox();
            pollfd fds[]{{master, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) drain_wake();
            if (fds[0].revents & POLLIN) {
                const auto got = ::read(master, buffer.data(), buffer.size());
                if (got > 0) take(std::span(buffer).first(static_cast<std::size_t>(got)), Clock::now());
            }
        }
    }
};

BridgeFirmware::BridgeFirmware(FirmwareBehaviour behaviour) : state_(std::make_shared<State>()) {
    state_->behaviour = std::move(behaviour);
    termios settings{};
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B9600);
    std::array<char, 64> name{};
    if (::openpty(&state_->master, &state_->slave, name.data(), &settings, nullptr) != 0) throw_errno("openpty");
    port_path_ = name.data();
    for (const int fd : {state_->master, state_->slave}) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::fcntl(state_->master, F_SETFL, ::fcntl(state_->master, F_GETFL) | O_NONBLOCK);
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) throw_errno("eventfd");
    thread_ = std::thread([state = state_] { state->run(); });
}

BridgeFirmware::~BridgeFirmware() {
    state_->stopping = true;
    state_->signal();
    if (thread_.joinable()) thread_.join();
}

void BridgeFirmware::unplug() {
    state_->stopping = true;
    state_->signal();
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&state_->master, &state_->slave}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

FirmwareBehaviour BridgeFirmware::behaviour() const {
    const std::lock_guard lock(state_->mutex);
    return state_->behaviour;
}

void BridgeFirmware::set_silent(bool silent) {
    const std::lock_guard lock(state_->mutex);
    state_->behaviour.silent = silent;
}

void BridgeFirmware::answer_only_at(std::optional<std::uint32_t> baud) {
    const std::lock_guard lock(state_->mutex);
    state_->behaviour.answer_baud = baud;
}

void BridgeFirmware::answer_probes(bool answer) {
    const std::lock_guard lock(state_->mutex);
    state_->behaviour.phone_answers_probes = answer;
}

void BridgeFirmware::split_writes(std::size_t pieces) {
    const std::lock_guard lock(state_->mutex);
    state_->behaviour.split_into = pieces;
}

void BridgeFirmware::set_hid_state(HidState state) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->behaviour.hid = state;
    }
    send_line(hid_line(state));
}

void BridgeFirmware::reenumerate() {
    std::vector<std::string> lines{hid_line(HidState::Waiting)};
    {
        const std::lock_guard lock(state_->mutex);
        for (auto& line : identification_lines(state_->behaviour.identity)) lines.push_back(std::move(line));
        lines.push_back(hid_line(state_->behaviour.hid));
    }
    for (const auto& line : lines) send_line(line);
}

std::string BridgeFirmware::send_line(std::string_view text) {
    auto bytes = line_bytes(text);
    std::string sent(bytes.begin(), bytes.end());
    state_->queue(std::move(bytes));
    return sent;
}

std::vector<std::uint8_t> BridgeFirmware::send_frame(const AppLinkFrame& frame, FrameCrc crc) {
    return send_bytes(encode_frame(frame, crc));
}

std::vector<std::uint8_t> BridgeFirmware::send_bytes(std::vector<std::uint8_t> bytes) {
    state_->queue(bytes);
    return bytes;
}

std::vector<std::uint8_t> BridgeFirmware::send_noise(std::size_t count, std::uint32_t seed) {
    std::minstd_rand random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(0x80 + random() % 0x80);
        if (byte == 0xA5) byte = 0xA6;
    }
    return send_bytes(std::move(bytes));
}

std::string BridgeFirmware::send_load(const LoadReport& report) { return send_line(load_line(report)); }

std::string BridgeFirmware::send_usb_state(std::string_view state) {
    return send_line("USBSTATE:" + std::string(state));
}

std::vector<ReceivedCommand> BridgeFirmware::commands() const {
    const std::lock_guard lock(state_->mutex);
    return state_->commands;
}

std::vector<Envelope> BridgeFirmware::envelopes() const {
    const std::lock_guard lock(state_->mutex);
    return state_->envelopes;
}

std::size_t BridgeFirmware::envelope_count() const {
    const std::lock_guard lock(state_->mutex);
    return state_->envelopes.size();
}

std::vector<std::chrono::steady_clock::time_point> BridgeFirmware::envelope_arrivals() const {
    const std::lock_guard lock(state_->mutex);
    return state_->envelope_arrivals;
}

std::vector<HidReport> BridgeFirmware::hid_reports() const {
    std::vector<HidReport> reports;
    for (auto& envelope : envelopes()) {
        if (envelope.kind != envelope_app_link && envelope.kind != envelope_app_link_cursor) {
            reports.push_back({envelope.kind, std::move(envelope.payload)});
        }
    }
    return reports;
}

std::vector<DownlinkFrame> BridgeFirmware::app_link_frames() const {
    std::vector<DownlinkFrame> frames;
    for (auto& envelope : envelopes()) {
        if (envelope.kind == envelope_app_link || envelope.kind == envelope_app_link_cursor) {
            auto frame = decode_frame(envelope.payload);
            frames.push_back({envelope.kind, std::move(envelope.payload), std::move(frame)});
        }
    }
    return frames;
}

Identity BridgeFirmware::identity() const {
    const std::lock_guard lock(state_->mutex);
    return state_->behaviour.identity;
}

bool BridgeFirmware::app_link_enabled() const {
    const std::lock_guard lock(state_->mutex);
    return state_->app_link_enabled;
}

std::uint64_t BridgeFirmware::withheld_bytes() const {
    const std::lock_guard lock(state_->mutex);
    return state_->withheld;
}

std::uint64_t BridgeFirmware::uplink_writes() const {
    const std::lock_guard lock(state_->mutex);
    return state_->writes;
}

}  // namespace vokta::testing::bridge_firmware
