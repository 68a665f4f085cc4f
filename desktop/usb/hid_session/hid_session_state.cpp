#include "desktop/usb/hid_session/hid_session_state.hpp"

#include "desktop/diagnostics/diag_session/diag_events.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/diagnostics/runtime_perf/perf_log.hpp"
#include "desktop/usb/hid_session/session_record.hpp"
#include "desktop/usb/hid_session/worker.hpp"
#include "desktop/usb/hid_transport/aoa_hid_transport.hpp"
#include "platform/thread_name.hpp"

namespace vokta::hid_session {
namespace {

std::atomic<SessionId> last_session_id{0};

std::string kinds_text(const DeviceKinds& kinds) {
    std::string out = "[";
    for (const auto kind : kinds) {
        if (out.size() > 1) out += ", ";
        out += json::to_string(json::encode(kind));
    }
    return out + "]";
}

DeviceKinds without_repeats(const std::vector<DeviceKindArg>& kinds) {
    DeviceKinds out;
    for (const auto [kind] : kinds) {
        if (std::find(out.begin(), out.end(), kind) == out.end()) out.push_back(kind);
    }
    return out;
}

std::optional<vokta_pal::UsbDeviceId> list_lookup(vokta_pal::UsbBackend* backend, const std::string& platform_id) {
    if (backend == nullptr) return std::nullopt;
    auto devices = backend->enumerate();
    if (!devices) return std::nullopt;
    for (const auto& device : *devices) {
        if (device.platform_id == platform_id) return device.id;
    }
    return std::nullopt;
}

}  // namespace

void emit_failure(const SessionServices& services, std::string_view code, std::string_view message) {
    VOKTA_LOG_WARN(log_target, "hid session failure", {"code", code}, {"message", message});
    if (!services.emit_event) return;
    const HidSessionFailure payload{std::string(code), std::string(message)};
    if (auto failed = services.emit_event("vokta://hid-session", json::encode(payload))) {
        VOKTA_LOG_WARN(log_target, "emit hid-session event failed: " + *failed);
    }
}

HidSessionState::HidSessionState(SessionServices services) : services_(std::move(services)) {}

HidSessionState::~HidSessionState() {
    // A state torn down with a session still in it stops that session's threads first.
    if (auto record = take_record()) stop_session(std::move(record), services_);
}

std::expected<HidSessionStartResult, std::string> HidSessionState::start_session(const HidSessionStartArgs& args) {
    const std::scoped_lock lock(mutex_);
    if (record_) return std::unexpected(std::string("session_already_running"));
    if (args.devices.empty()) return std::unexpected(std::string("no_devices_requested"));
    const DeviceKinds kinds = without_repeats(args.devices);

    auto waiter = precise_wait::PreciseWaiter::create(*services_.pacing.clock);
    if (!waiter) {
        VOKTA_LOG_WARN(log_target, "hid worker wait setup failed: " + waiter.error().text);
        return std::unexpected(std::string("hid_worker_spawn_failed"));
    }

    const TransportChoice choice = args.transport.value_or(TransportChoice{});
    OpenedTransport opened;
    if (choice.kind == TransportKind::aoa) {
        const std::scoped_lock usb(*services_.usb_operation_lock);
        const auto device = services_.find_device ? services_.find_device(args.device_selector)
                                                  : list_lookup(services_.usb_backend.get(), args.device_selector);
        if (!device) return std::unexpected(std::string("device_not_found"));
        auto transport = services_.open_accessory
                             ? services_.open_accessory(*device, kinds)
                             : [&]() -> std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string> {
            auto aoa = hid_transport::open_aoa(services_.usb_backend, services_.usb_operation_lock, *device, kinds,
                                               services_.pacing);
            if (!aoa) return std::unexpected(std::move(aoa.error()));
            return std::unique_ptr<hid_transport::HidTransport>(std::move(*aoa));
        }();
        if (!transport) return std::unexpected(std::move(transport.error()));
        opened.transport = std::move(*transport);
    } else {
        if (!services_.open_serial) return std::unexpected(std::string("serial_open_failed"));
        auto serial = services_.open_serial(choice.port, kinds);
        if (!serial) return std::unexpected(std::move(serial.error()));
        opened = std::move(*serial);
    }

    VOKTA_LOG_INFO(log_target, "hid session registered", {"device", args.device_selector},
                   {"devices", kinds_text(kinds)}, {"transport", describe(choice)});

    auto record = std::make_unique<Record>();
    record->ios_link = opened.ios_link;
    record->ios_generation = opened.ios_generation;
    if (record->ios_link) {
        record->ios = std::make_shared<IosTouchState>();
        opened.transport->bind_closed_flag(record->ios->closed_flag());
    }

    InboxPair inbox = make_inbox(waiter->waker());
    record->counters = std::make_shared<HidQueueCounters>();
    record->worker_end = std::make_shared<WorkerEnd>();
    WorkerArgs worker_args{std::move(opened.transport), std::move(inbox.receiver), std::move(*waiter),
                           WorkerContext{
                               .emit_failure =
                                   [services = &services_](std::string_view code, std::string_view message) {
                                       emit_failure(*services, code, message);
                                   },
                               .session_active = services_.session_active,
                               .counters = record->counters,
                               .ios = record->ios,
                               .perf_logging = args.runtime_perf_logging,
                               .perf_output = PerfOutput{services_.append_perf_line,
                                                         [] { return runtime_perf::timestamp_ms(); },
                                                         [] { return diag_session::dropped_events(); }},
                               .session_changed = services_.session_changed,
                               .pacing = services_.pacing,
                           }};
    // Set before the worker can end: a worker that fails at once clears it, and nothing sets it back.
    services_.session_active->store(true);
    try {
        record->worker = std::thread([worker_args = std::move(worker_args), end = record->worker_end]() mutable {
            (void)platform::set_current_thread_name("hid-session");
            try {
                run_worker(std::move(worker_args));
            } catch (...) {
                end->panicked.store(true);
            }
            end->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& error) {
        VOKTA_LOG_WARN(log_target, std::string("spawn hid worker failed: ") + error.what());
        services_.session_active->store(false);
        return std::unexpected(std::string("hid_worker_spawn_failed"));
    }
    record->inbox = std::move(inbox.sender);

    if (services_.open_stream) {
        auto stream = services_.open_stream(
            StreamContext{record->inbox, record->counters, services_.session_active,
                          [services = &services_](std::string_view code, std::string_view message) {
                              emit_failure(*services, code, message);
                          },
                          services_.pacing.clock});
        if (!stream) {
            record->inbox.send(message::Stop{});
            record->worker.join();
            services_.session_active->store(false);
            return std::unexpected(std::move(stream.error()));
        }
        record->endpoint = (*stream)->endpoint();
        record->stream = std::move(*stream);
    }

    record->id = last_session_id.fetch_add(1) + 1;
    if (choice.kind == TransportKind::serial) record->serial_port = choice.port;
    if (choice.kind == TransportKind::aoa) record->accessory_device = args.device_selector;
    record->owner = args.owner;
    record->transport_kind = choice.kind;
    const HidSessionStartResult result{record->endpoint};
    record_ = std::move(record);
    if (services_.diag_start) services_.diag_start(transport_kind_text(choice.kind), record_->serial_port);
    return result;
}

std::unique_ptr<HidSessionState::Record> HidSessionState::take_record() {
    const std::scoped_lock lock(mutex_);
    return std::move(record_);
}

void HidSessionState::stop_session(std::unique_ptr<Record> record, const SessionServices& services) {
    // The line is a debugging aid only: a failed write changes nothing.
    (void)std::fprintf(stderr, "[DEZov] stop_session called (had_session=%s)\n", record ? "true" : "false");
    if (record) {
        if (record->ios) record->ios->close();
        if (record->stream) {
            record->stream->stop();
            if (record->stream->join()) VOKTA_LOG_WARN(log_target, "hid stream server panicked");
            record->stream.reset();
        }
        record->inbox.send(message::Stop{});
        if (record->worker.joinable()) record->worker.join();
        if (record->worker_end->panicked.load()) VOKTA_LOG_WARN(log_target, "hid session worker panicked");
        if (services.session_changed) services.session_changed();
        record.reset();
    }
    services.session_active->store(false);
}

void HidSessionState::stop_command() {
    stop_session(take_record(), services_);
    if (services_.diag_stop) services_.diag_stop();
}

bool HidSessionState::stop_from_lifecycle() {
    auto record = take_record();
    if (!record) return false;
    VOKTA_LOG_INFO(log_target, "stopping hid session from lifecycle hook");
    stop_session(std::move(record), services_);
    if (services_.diag_stop) services_.diag_stop();
    return true;
}

bool HidSessionState::is_active() const {
    const std::scoped_lock lock(mutex_);
    return record_ != nullptr;
}

bool HidSessionState::is_owned_by(std::string_view owner) const {
    const std::scoped_lock lock(mutex_);
    return record_ && record_->owner && *record_->owner == owner;
}

std::optional<BridgeInfo> HidSessionState::bridge_info() const {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::nullopt;
    return BridgeInfo{std::string(transport_kind_text(record_->transport_kind)), record_->serial_port};
}

std::optional<std::string> HidSessionState::accessory_device() const {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::nullopt;
    return record_->accessory_device;
}

std::optional<SessionId> HidSessionState::session_id() const {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::nullopt;
    return record_->id;
}

std::shared_ptr<HidQueueCounters> HidSessionState::queue_counters() const {
    const std::scoped_lock lock(mutex_);
    return record_ ? record_->counters : nullptr;
}

}  // namespace vokta::hid_session
