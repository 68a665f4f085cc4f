#include "desktop/usb/devices/accessory_commands.hpp"

#include <array>
#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/diag_events.hpp"
#include "desktop/usb/devices/activation_journal.hpp"
#include "desktop/usb/devices/device_sources.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "pal/accessory.hpp"
#include "pal/accessory_args.hpp"
#include "pal/accessory_hid.hpp"
#include "pal/device_identity.hpp"
#include "platform/random.hpp"
#include "platform/uuid.hpp"

namespace vokta::devices {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
namespace shell = platform::window_shell;
namespace {

using hid_session::HidSessionState;

std::expected<vokta_pal::UsbDeviceId, std::string> find_device(vokta_pal::UsbBackend& backend,
                                                               const std::string& platform_id) {
    auto devices = vokta_pal::enumerate(backend);
    if (!devices) return std::unexpected("enumerate failed: " + vokta_pal::display_text(devices.error()));
    const auto found = std::ranges::find(*devices, platform_id, &vokta_pal::UsbDeviceInfo::platform_id);
    if (found == devices->end()) return std::unexpected("no device with platform_id " + platform_id);
    return found->id;
}

vokta_pal::UsbEventSink diag_sink(shell::AppHandle& app) {
    return [&app](vokta_pal::UsbEvent event) { commands::emit_diag(app, event); };
}

template <class Args>
struct AccessoryCall {
    std::shared_ptr<HidSessionState> session;
    Args args;
    const hid_session::SessionServices& services() const { return session->services(); }
};

// The session state with its USB backend and the "args" record, or the command's refusal.
template <class Args>
std::expected<AccessoryCall<Args>, json::Value> read_call(const CommandContext& context) {
    auto session = usb_session(context);
    if (!session) return std::unexpected(session.error());
    auto args = json_arg<Args>(context, "args");
    if (!args) return std::unexpected(args.error());
    return AccessoryCall<Args>{std::move(*session), std::move(*args)};
}

void journal_activation(shell::AppHandle& app, const std::string& platform_id, std::optional<std::string> failure) {
    const auto journal = app.state().get<devices::ActivationJournal>();
    if (!journal) return;
    devices::ActivationJournalEntry entry;
    entry.event_id = platform::uuid_v4(platform::system_random()).value_or(std::string());
    entry.at = std::chrono::system_clock::now();
    entry.outcome = failure ? "fail" : "ok";
    entry.code = std::move(failure);
    entry.instance_id = platform_id;
    journal->append(entry);
}

HidKeyboardTestResult failed_test(std::string_view code) {
    return {false, std::nullopt, std::nullopt, "hid_" + std::string(code)};
}

}  // namespace

CommandOutcome activate_aoa_command(const CommandContext& context) {
    auto call = read_call<vokta_pal::ActivateArgs>(context);
    if (!call) return std::unexpected(call.error());
    const auto& args = call->args;
    const auto& services = call->services();
    const std::chrono::milliseconds reenumeration(std::min(args.reenum_ms, vokta_pal::kMaxReenumerationMs));

    const std::scoped_lock usb(*services.usb_operation_lock);
    const auto device = find_device(*services.usb_backend, args.platform_id);
    if (!device) return std::unexpected(json::Value(device.error()));
    auto activated = vokta_pal::activate_aoa(*services.usb_backend, *device, vokta_pal::default_accessory_identity(),
                                             diag_sink(context.app), reenumeration, services.pacing);
    std::optional<std::string> failure;
    if (!activated) failure = vokta_pal::display_text(activated.error());
    journal_activation(context.app, args.platform_id, failure);
    if (failure) return std::unexpected(json::Value(*failure));
    return json::encode(activated->id);
}

CommandOutcome test_hid_keyboard_command(const CommandContext& context) {
    auto call = read_call<vokta_pal::HidArgs>(context);
    if (!call) return std::unexpected(call.error());
    const auto& args = call->args;
    const auto& services = call->services();
    // Asked before the USB operation lock, as the session's lock comes first: the test's
    // unregister would take the keyboard away from a running session on the same phone.
    const std::optional<std::string> in_session = call->session->accessory_device();

    const std::scoped_lock usb(*services.usb_operation_lock);
    const auto device = find_device(*services.usb_backend, args.platform_id);
    if (!device) return std::unexpected(json::Value(device.error()));
    if (in_session == args.platform_id) return std::unexpected(json::Value(std::string(kHidSessionRunning)));
    if (auto opened = services.usb_backend->open(*device); !opened) {
        return json::encode(failed_test(vokta_pal::open_error_code(opened.error().kind)));
    }
    const auto outcome = vokta_pal::run_hid_keyboard_test(*services.usb_backend, *device, diag_sink(context.app),
                                                          services.pacing);
    if (!outcome) return json::encode(failed_test(json::encode(outcome.error().kind).get<std::string>()));
    return json::encode(HidKeyboardTestResult{true, outcome->total_steps, outcome->longest_step_micros, std::nullopt});
}

CommandOutcome check_aoa_support_command(const CommandContext& context) {
    auto call = read_call<vokta_pal::HidArgs>(context);
    if (!call) return std::unexpected(call.error());
    const auto& args = call->args;
    const auto& services = call->services();

    const std::scoped_lock usb(*services.usb_operation_lock);
    const auto device = find_device(*services.usb_backend, args.platform_id);
    if (!device) return std::unexpected(json::Value(device.error()));
    if (vokta_pal::is_accessory_pid(device->pid)) return json::encode(AoaSupportResult{"supported", 2, std::nullopt});
    auto opened = services.usb_backend->open(*device);
    if (!opened) {
        const std::string_view reason = vokta_pal::open_error_code(opened.error().kind);
        return json::encode(AoaSupportResult{"cannot_open", std::nullopt, std::string(reason)});
    }
    const std::unique_ptr<vokta_pal::UsbDeviceHandle> handle = std::move(*opened);
    const auto get_protocol = vokta_pal::aoa_steps(vokta_pal::AccessoryIdentity{}).front();
    const auto answer = services.usb_backend->control_transfer(*handle, vokta_pal::control_request(get_protocol));
    if (!answer || answer->size() < 2) return json::encode(AoaSupportResult{"not_supported", 0, std::nullopt});
    const auto version = static_cast<std::uint16_t>((*answer)[0] | ((*answer)[1] << 8));
    return json::encode(AoaSupportResult{version >= 2 ? "supported" : "not_supported", version, std::nullopt});
}

constexpr auto kAccessoryEntries = commands::sorted_entries({
    {"activate_aoa", commands::CommandKind::Synchronous, &activate_aoa_command},
    {"check_aoa_support", commands::CommandKind::Synchronous, &check_aoa_support_command},
    {"test_hid_keyboard", commands::CommandKind::Synchronous, &test_hid_keyboard_command},
});

commands::CommandEntries accessory_command_entries() { return {commands::Wing::Usb, kAccessoryEntries}; }

}  // namespace vokta::devices
