#include "desktop/usb/bridge_board/bridge_exchanges.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"

namespace vokta::bridge_board {

namespace {

namespace reply = app_link::bridge_reply;
using app_link::BridgeReply;
using serial_link::BridgeName;
using serial_link::SerialLink;

// The link's lines as replies, from before the first write on, each phase up to its deadline.
// The lines of everyone else using the link come along; each phase picks out its own.
class ReplyWait {
public:
    explicit ReplyWait(SerialLink& link)
        : clock_(*link.environment.clock), lines_(link.state->subscribers.subscribe()) {}

    void start_phase(std::chrono::milliseconds length) { deadline_ = clock_.now() + length; }

    // None once the phase's deadline has passed or the subscription ended.
    std::optional<BridgeReply> next() {
        const auto left = deadline_ - clock_.now();
        if (left <= left.zero()) return std::nullopt;
        const auto line = lines_.next(left);
        if (!line) return std::nullopt;
        return app_link::parse_bridge_reply(*line);
    }

private:
    const platform::MonotonicClock& clock_;
    serial_link::LineReceiver lines_;
    std::chrono::steady_clock::time_point deadline_{};
};

// Whether the command line was written; a text that is no single command line is not.
bool write_command(SerialLink& link, std::string_view text) {
    auto line = app_link::command_line(text);
    return line && link.writer->enqueue_write(serial_link::WriteClass::control, std::move(*line), true).has_value();
}

BridgeChangeFailed failed(std::string_view code) { return BridgeChangeFailed{std::string(code), {}, {}}; }

// What tells a name change from a profile change; the phases are the same.
struct ChangeRules {
    std::uint32_t min_proto;
    std::string_view unsupported;
    std::string_view write_failed;
    std::string_view verify_failed;
    std::string_view reenum_timeout;
};

constexpr ChangeRules name_rules{2, esp32_naming_unsupported, app_link::esp32_name_write_failed,
                                 esp32_name_verify_failed, esp32_name_reenum_timeout};
constexpr ChangeRules profile_rules{5, esp32_profile_unsupported, app_link::esp32_profile_write_failed,
                                    esp32_profile_verify_failed, esp32_profile_reenum_timeout};

// One change: its rules, its command and the setting the bridge must come back with.
class Change {
public:
    explicit Change(BridgeName name)
        : rules_(name_rules),
          command_("SET_NAME:" + name.manufacturer + "|" + name.product),
          setting_(std::move(name)) {}
    explicit Change(app_link::BridgeProfile profile)
        : rules_(profile_rules),
          command_(std::string("SET_PROFILE:") + (profile == app_link::BridgeProfile::ios ? "ios" : "android")),
          setting_(profile) {}

    BridgeChangeOutcome run(serial_link::BridgeLinkRegistry& registry, std::string_view port,
                            const BridgeExchangeWaits& waits) const {
        auto link = serial_link::open_bridge_port(registry, port);
        // An open failure keeps its cause; a claimed port is an open failure too.
        if (!link) {
            return std::unexpected(failed(link.error().starts_with(serial_link::serial_open_failed)
                                              ? std::string_view(link.error())
                                              : serial_link::serial_open_failed));
        }
        ReplyWait wait(**link);
        (void)write_command(**link, app_link::ping_word);  // unanswered, it runs into the probe's deadline
        wait.start_phase(waits.probe);
        auto board_id = probe(wait);
        if (!board_id) return std::unexpected(std::move(board_id.error()));
        if (!write_command(**link, command_)) return std::unexpected(failed(rules_.write_failed));
        wait.start_phase(waits.write);
        if (auto refused = await_acknowledgement(wait)) return std::unexpected(std::move(*refused));
        wait.start_phase(waits.verify);
        auto hid_ready = verify(wait, *board_id);
        if (!hid_ready) return std::unexpected(std::move(hid_ready.error()));
        if (arms_applink() && app_link::applink_supported(serial_link::peer_status(**link).fw_proto)) {
            (void)serial_link::arm_applink(**link, waits.applink_arm);
        }
        const auto* name = std::get_if<BridgeName>(&setting_);
        return BridgeChanged{std::move(*board_id), name ? *name : BridgeName{}, *hid_ready};
    }

private:
    // The board id the bridge reported before its handshake.
    std::expected<std::string, BridgeChangeFailed> probe(ReplyWait& wait) const {
        std::optional<std::string> board_id;
        while (const auto line = wait.next()) {
            if (const auto* mac = std::get_if<reply::Mac>(&*line)) {
                board_id = mac->board_id;
            } else if (std::holds_alternative<reply::MacInvalid>(*line)) {
                board_id.reset();
            } else if (const auto* handshake = std::get_if<reply::Handshake>(&*line)) {
                if (handshake->fw_proto < rules_.min_proto) return std::unexpected(failed(rules_.unsupported));
                if (!board_id) break;
                return std::move(*board_id);
            }
        }
        return std::unexpected(failed(esp32_name_probe_failed));
    }

    // None once acknowledged; else why not.
    std::optional<BridgeChangeFailed> await_acknowledgement(ReplyWait& wait) const {
        while (const auto line = wait.next()) {
            if (acknowledges(*line)) return std::nullopt;
            if (const auto* error = std::get_if<reply::Error>(&*line)) return failed(error->code);
        }
        return failed(rules_.write_failed);
    }

    bool acknowledges(const BridgeReply& line) const {
        return std::holds_alternative<BridgeName>(setting_) ? std::holds_alternative<reply::NameSet>(line)
                                                            : std::holds_alternative<reply::ProfileSet>(line);
    }

    // The bridge coming back, in order: its board id, the setting, a handshake, its HID state.
    // Answers whether the phone's HID side is connected.
    std::expected<bool, BridgeChangeFailed> verify(ReplyWait& wait, const std::string& board_id) const {
        bool board_confirmed = false;
        bool setting_confirmed = false;
        bool handshake_seen = false;
        while (const auto line = wait.next()) {
            if (const auto* mac = std::get_if<reply::Mac>(&*line)) {
                if (board_confirmed) continue;
                if (mac->board_id != board_id) {
                    auto other_board = failed(rules_.verify_failed);
                    other_board.observed_board_id = mac->board_id;
                    return std::unexpected(std::move(other_board));
                }
                board_confirmed = true;
            } else if (board_confirmed && !setting_confirmed) {
                auto setting = setting_line(*line);
                if (!setting) return std::unexpected(std::move(setting.error()));
                setting_confirmed = *setting;
            } else if (const auto* handshake = std::get_if<reply::Handshake>(&*line)) {
                handshake_seen = handshake_seen || (setting_confirmed && handshake->fw_proto >= rules_.min_proto);
            } else if (handshake_seen && std::holds_alternative<reply::HidReady>(*line)) {
                return true;
            } else if (handshake_seen && std::holds_alternative<reply::HidWaiting>(*line)) {
                return false;
            }
        }
        return std::unexpected(failed(rules_.reenum_timeout));
    }

    // Whether the line confirms the requested setting; lines about nothing this change set are
    // not, and another value of it fails the change.
    std::expected<bool, BridgeChangeFailed> setting_line(const BridgeReply& line) const {
        if (const auto* requested = std::get_if<BridgeName>(&setting_)) {
            const auto* name = std::get_if<reply::Name>(&line);
            if (!name) return false;
            if (name->manufacturer == requested->manufacturer && name->product == requested->product) return true;
            auto other_name = failed(rules_.verify_failed);
            other_name.observed_name = BridgeName{name->manufacturer, name->product};
            return std::unexpected(std::move(other_name));
        }
        const auto* profile = std::get_if<reply::Profile>(&line);
        if (!profile) return false;
        if (profile->profile == std::get<app_link::BridgeProfile>(setting_)) return true;
        return std::unexpected(failed(rules_.verify_failed));
    }

    // An iOS bridge carries no app-link traffic.
    bool arms_applink() const {
        const auto* profile = std::get_if<app_link::BridgeProfile>(&setting_);
        return profile == nullptr || *profile == app_link::BridgeProfile::android;
    }

    const ChangeRules& rules_;
    std::string command_;
    std::variant<BridgeName, app_link::BridgeProfile> setting_;
};

}  // namespace

std::expected<std::optional<BridgeName>, std::string> bridge_get_name(serial_link::BridgeLinkRegistry& registry,
                                                                      std::string_view port,
                                                                      const BridgeExchangeWaits& waits) {
    auto link = serial_link::open_bridge_port(registry, port);
    if (!link) return std::unexpected(std::move(link.error()));
    ReplyWait wait(**link);
    (void)write_command(**link, "GET_NAME");  // unanswered, it runs into the deadline
    wait.start_phase(waits.name_reply);
    while (const auto line = wait.next()) {
        if (const auto* name = std::get_if<reply::Name>(&*line)) return BridgeName{name->manufacturer, name->product};
    }
    return std::nullopt;
}

BridgeChangeOutcome bridge_set_name(serial_link::BridgeLinkRegistry& registry, std::string_view port,
                                    const BridgeName& name, const BridgeExchangeWaits& waits) {
    return Change(name).run(registry, port, waits);
}

BridgeChangeOutcome bridge_set_profile(serial_link::BridgeLinkRegistry& registry, std::string_view port,
                                       app_link::BridgeProfile profile, const BridgeExchangeWaits& waits) {
    return Change(profile).run(registry, port, waits);
}

}  // namespace vokta::bridge_board
