#pragma once
// The DI Dozavo's firmware on the far side of a pseudo-terminal pair: the test opens `port_path()`
// as the bridge's serial port. The firmware runs on a thread of its own, answers the bridge's text
// commands with the bridge's reply lines, decodes and records every downlink envelope (HID reports
// and app-link frames), and sends uplink lines, app-link frames and noise when the test asks.
// A pseudo-terminal carries no baud rate; the firmware reads the speed the host configured on its
// side and, like the real board, answers only at its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/bridge_firmware/downlink_reader.hpp"
#include "testing/bridge_firmware/wire_format.hpp"

namespace vokta::testing::bridge_firmware {

enum class Profile { Android, Ios };
enum class HidState { Ready, Waiting };

// Lines the firmware answers a command with instead of its own answer, for boards that misbehave
// in ways no flag below describes: the command is acted on no further and nothing is stored.
struct ScriptedAnswer {
    std::string command_prefix;      // a command starting with this text gets the lines
    std::vector<std::string> lines;  // sent in order; empty: the command stays unanswered
};

// What the firmware says about itself after "PING".
struct Identity {
    std::string board_id = "A1B2C3D4E5F6";  // sent after "MAC:"
    std::string manufacturer{};             // "NAME:" manufacturer|product
    std::string product = "Vokta";
    std::string version = "1.0.0";          // "VER:"
    std::optional<Profile> profile = Profile::Android;  // none: the firmware sends no "PROFILE:" line
    std::uint32_t protocol = 5;                         // "HANDSHAKE:vokta-"
};

struct FirmwareBehaviour {
    Identity identity{};
    HidState hid = HidState::Ready;
    // The one speed the firmware talks at; none: it answers at any speed.
    std::optional<std::uint32_t> answer_baud = 921600;
    // Answers nothing and sends nothing, like a board held in reset.
    bool silent = false;
    // Every uplink line or frame goes out in this many writes, each one taken by the host before
    // the next is written.
    std::size_t split_into = 1;
    // "ENABLE_APPLINK" stays unanswered.
    bool ignores_applink = false;
    // "SET_NAME:" and "SET_PROFILE:" fail to store the setting.
    bool store_fails = false;
    // The phone app behind the board answers every liveness probe frame (type 0x7F) that comes
    // down in app-link mode with a probe frame of its own.
    bool phone_answers_probes = false;
    // Looked at before every other answer; the first entry whose prefix matches applies.
    std::vector<ScriptedAnswer> scripted_answers{};
};

// A command line as the firmware received it, with the speed the host's side was set to when the
// firmware took the bytes.
struct ReceivedCommand {
    std::string text;
    std::uint32_t baud = 0;
};

// A downlink envelope whose kind is a HID report kind.
struct HidReport {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> report;
};

// The payload of an app-link envelope (kind 0x20, or 0x21 for cursor frames), and the frame it
// holds when it is exactly one valid frame.
struct DownlinkFrame {
    std::uint8_t envelope_kind = 0;
    std::vector<std::uint8_t> bytes;
    std::optional<AppLinkFrame> frame;
};

class BridgeFirmware {
public:
    explicit BridgeFirmware(FirmwareBehaviour behaviour = {});
    ~BridgeFirmware();
    BridgeFirmware(const BridgeFirmware&) = delete;
    BridgeFirmware& operator=(const BridgeFirmware&) = delete;

    // The slave side, /dev/pts/N. It starts raw at 9600 baud, as a freshly plugged adapter would
    // before the host sets it up.
    const std::string& port_path() const { return port_path_; }

    FirmwareBehaviour behaviour() const;
    void set_silent(bool silent);
    void answer_only_at(std::optional<std::uint32_t> baud);
    void split_writes(std::size_t pieces);
    void answer_probes(bool answer);

    // The phone side of the board changed: sends "HID ready" or "hid waiting".
    void set_hid_state(HidState state);
    // The board dropped off the phone's bus and came back: "hid waiting", the identification
    // lines, then the HID state.
    void reenumerate();
    // The adapter is pulled out: the firmware stops and the far side of the port closes, so the
    // host's reads and writes fail as on a hung-up device. Nothing is sent or recorded after.
    void unplug();

    // Uplink, written by the firmware's thread in the order asked. Each call returns the bytes.
    std::string send_line(std::string_view text);  // the text and CR LF
    std::vector<std::uint8_t> send_frame(const AppLinkFrame& frame, FrameCrc crc = FrameCrc::Good);
    std::vector<std::uint8_t> send_bytes(std::vector<std::uint8_t> bytes);
    // Garbage as a line at the wrong speed gives it: bytes 0x80 and above, never a line feed, a
    // printable character or a frame magic, so the host must drop them and go on.
    std::vector<std::uint8_t> send_noise(std::size_t count, std::uint32_t seed);
    std::string send_load(const LoadReport& report);
    std::string send_usb_state(std::string_view state);  // "USBSTATE:" and the state

    // What the host sent, in arrival order. A command is listed once it has been answered.
    std::vector<ReceivedCommand> commands() const;
    std::vector<Envelope> envelopes() const;
    std::size_t envelope_count() const;
    // When the firmware had read the last byte of each of envelopes(), in the same order.
    std::vector<std::chrono::steady_clock::time_point> envelope_arrivals() const;
    std::vector<HidReport> hid_reports() const;
    std::vector<DownlinkFrame> app_link_frames() const;

    Identity identity() const;  // changed by "SET_NAME:" and "SET_PROFILE:"
    bool app_link_enabled() const;
    // Bytes the test asked to send that were kept back because the firmware was silent or the
    // host's speed was not its own. (Commands taken then are not answered at all.)
    std::uint64_t withheld_bytes() const;
    // Writes made on the line so far.
    std::uint64_t uplink_writes() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::string port_path_;
    std::thread thread_;
};

}  // namespace vokta::testing::bridge_firmware
