#include "desktop/bridge/firmware_flash/firmware_flash.hpp"

#include <system_error>
#include <utility>

#include "common/exception_text.hpp"
#include "common/json/decode.hpp"
#include "common/json/value.hpp"
#include "common/log/log.hpp"
#include "desktop/bridge/firmware/firmware_bundle.hpp"
#include "desktop/bridge/firmware_flash/espflash_run.hpp"
#include "desktop/bridge/firmware_flash/flash_event.hpp"
#include "desktop/bridge/firmware_flash/flash_progress.hpp"
#include "desktop/bridge/firmware_flash/log_target.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "platform/host.hpp"
#include "platform/private_folder.hpp"
#include "platform/thread_name.hpp"

namespace vokta::firmware_flash {

namespace ws = platform::window_shell;
using serial_link::BridgeLinkRegistry;

// Everything the worker and the ticker of one run share.
struct FlashJob {
    ws::AppHandle* app = nullptr;
    FirmwareState* state = nullptr;
    std::shared_ptr<BridgeLinkRegistry> registry;  // none when the application has no serial link
    std::shared_ptr<RunControl> control;
    std::string port;
    std::optional<std::uint32_t> baud;
    std::filesystem::path tool;
    std::vector<LoadedImage> segments;
    std::shared_ptr<BoardIdentity> identity = std::make_shared<BoardIdentity>();
    std::shared_ptr<FlashPhase> phase;
    FlashSettings settings;
};

namespace {

// Errors of the emit are dropped: a window that is gone misses the event, nothing more.
void emit(ws::AppHandle& app, const FirmwareFlashEvent& event) {
    (void)app.emit(flash_event_name, json::to_string(json::encode(event)));
}

std::string_view or_dash(const std::optional<std::string>& text) { return text ? std::string_view(*text) : "-"; }

// The claim goes and a current link takes its port again; a failure is only logged.
void resume_link_after_failure(BridgeLinkRegistry* registry) {
    if (registry == nullptr) {
        return;
    }
    serial_link::release_claim(*registry);
    if (const auto link = serial_link::current_link(*registry)) {
        if (auto resumed = serial_link::resume(*link); !resumed) {
            VOKTA_LOG_WARN(log_target, "serial link resume after flash failed: " + resumed.error());
        }
    }
}

void progress_ticker(const std::shared_ptr<FlashJob>& job) {
    while (!job->control->ticker_done.is_set()) {
        emit(*job->app, progress_snapshot(job->phase->snapshot(), job->settings.clock->now()));
        job->control->first_tick.set();
        if (job->control->ticker_done.wait_for(job->settings.tick)) {
            break;
        }
    }
}

std::expected<void, std::string> write_firmware(const FlashJob& job, const ToolRun& run,
                                                const std::filesystem::path& staging) {
    const auto code = read_board_info(run);
    std::vector<ImageSegment> images;
    for (const auto& segment : job.segments) {
        images.push_back(ImageSegment{segment.name, segment.esp_image, segment.source, segment.bytes});
    }
    auto files = retarget_images(images, code, staging);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    std::vector<SegmentWrite> writes;
    for (std::size_t i = 0; i < job.segments.size(); ++i) {
        const auto& segment = job.segments[i];
        writes.push_back(SegmentWrite{segment.name, segment.flash_offset, segment.bytes.size(), (*files)[i],
                                      (*files)[i] != segment.source});
    }
    return write_segments(run, writes);
}

// After the writes: the link takes the flashed port again and the bridge is probed on it. Only
// logged; the flash's outcome stays what the writes made it.
void reconnect_after_flash(const FlashJob& job) {
    auto& registry = *job.registry;
    const bool stopping = job.control->stopping.wait_for(job.settings.reboot_wait);
    serial_link::release_claim(registry);
    if (stopping) {
        return;
    }
    // Only a link on the flashed port is resumed: a link on another board's port would have the
    // other board probed in place of the one just flashed.
    std::expected<std::shared_ptr<serial_link::SerialLink>, std::string> link;
    if (auto current = serial_link::current_link(registry); current && current->port == job.port) {
        auto resumed = serial_link::resume(*current);
        link = resumed ? decltype(link)(std::move(current)) : std::unexpected(std::move(resumed.error()));
    } else {
        link = serial_link::open_bridge_port(registry, job.port);
    }
    if (!link) {
        VOKTA_LOG_WARN(log_target, "serial link resume after flash failed: " + link.error(), {"port", job.port});
        return;
    }
    const auto& reprobe = job.state->services().reprobe_bridge;
    if (!reprobe) {
        return;
    }
    const auto probed = reprobe(registry, (*link)->port, job.settings.reprobe_wait);
    if (!probed) {
        VOKTA_LOG_WARN(log_target, "bridge re-probe after flash failed: " + probed.error(), {"port", job.port});
        return;
    }
    VOKTA_LOG_INFO(log_target, "bridge re-probed after flash", {"port", job.port},
                   {"proto", probed->fw_proto ? std::to_string(*probed->fw_proto) : std::string("-")},
                   {"applink", probed->supports_app_link});
}

void flash_worker(const std::shared_ptr<FlashJob>& job) {
    // The web app hears the "writing" phase before the tool's first line; the two threads start
    // together, so without this wait the tool could print first. Bounded: a ticker that never
    // runs delays the flash by a second, nothing more.
    (void)job->control->first_tick.wait_for(std::chrono::seconds(1));
    const ToolRun run{job->tool,
                      job->port,
                      job->baud,
                      job->phase,
                      job->identity,
                      [app = job->app](std::string_view line) { emit(*app, log_event(line)); },
                      std::chrono::steady_clock::now() + job->settings.run_limit,
                      job->control->cancel};
    // The staging folder is made new for this run, the user's alone, so nobody else can have made
    // it first or change a staged image before the tool reads it.
    std::expected<void, std::string> written;
    std::filesystem::path staging;
    if (auto made = platform::make_fresh_private_folder(
            job->state->services().work_folder, staging_folder_name(platform::current_process_id(), job->port) + "-");
        made) {
        staging = std::move(*made);
        written = write_firmware(*job, run, staging);
    } else {
        written = std::unexpected("temp dir: " + made.error().text);
    }
    if (!written) {
        VOKTA_LOG_WARN(log_target, "firmware flash failed: " + written.error(), {"port", job->port});
    }
    if (!staging.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    }
    const auto identity = job->identity->snapshot();
    VOKTA_LOG_INFO(log_target, "esp32 board identity (from espflash)", {"port", job->port},
                   {"chip", or_dash(identity.chip)}, {"crystal", or_dash(identity.crystal)},
                   {"flash_size", or_dash(identity.flash_size)}, {"features", or_dash(identity.features)},
                   {"mac", or_dash(identity.mac)});
    VOKTA_LOG_INFO(log_target, "firmware flash finished", {"success", written.has_value()}, {"port", job->port});
    job->phase->switch_to(PhaseRecord{job->settings.clock->now(), job->settings.rebooting_expected, "rebooting", 0.0F});
    if (job->registry) {
        reconnect_after_flash(*job);
    }
    finish_flash_run(*job, written.has_value());
}

std::expected<void, std::string> refuse(FirmwareState& state, std::string_view code) {
    state.end();
    return std::unexpected(std::string(code));
}

}  // namespace

FlashBundle installed_bundle() {
    FlashBundle bundle;
    bundle.find_tool = [] { return firmware::find_espflash(); };
    bundle.load_segments = []() -> std::expected<std::vector<LoadedImage>, FlashBundle::Failure> {
        std::vector<LoadedImage> loaded;
        for (const auto& spec : firmware::firmware_segments) {
            auto segment = firmware::load_segment(spec);
            if (!segment) {
                const bool not_found = segment.error().starts_with("missing:");
                return std::unexpected(
                    FlashBundle::Failure{std::string(spec.name), not_found ? std::string() : segment.error()});
            }
            loaded.push_back(LoadedImage{std::string(spec.name), spec.flash_offset, spec.esp_image,
                                         std::move(segment->source_path), std::move(segment->bytes)});
        }
        return loaded;
    };
    return bundle;
}

ThreadStarter named_thread_starter() {
    return [](std::string_view name, std::function<void()> body) {
        return std::thread([thread_name = std::string(name), body = std::move(body)] {
            (void)platform::set_current_thread_name(thread_name);
            body();
        });
    };
}

void RunSignal::set() {
    {
        const std::scoped_lock lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

bool RunSignal::is_set() const {
    const std::scoped_lock lock(mutex_);
    return set_;
}

bool RunSignal::wait_for(std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [this] { return set_; });
}

FirmwareState::FirmwareState(FlashServices services) : services_(std::move(services)) {}

FirmwareState::~FirmwareState() { shut_down(); }

void FirmwareState::join_threads() {
    for (auto* thread : {&ticker_, &worker_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

std::expected<void, std::string> FirmwareState::launch(std::shared_ptr<RunControl> control,
                                                       std::function<void()> ticker, std::function<void()> worker) {
    const std::scoped_lock lock(threads_mutex_);
    if (closed_) {
        return std::unexpected(std::string("the application is ending"));
    }
    // The run before has cleared the flag, so its threads are at their end.
    join_threads();
    control_ = control;
    try {
        ticker_ = services_.start_thread("vokta-fw-ticker", std::move(ticker));
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("spawn firmware progress ticker failed: ") + error.what());
    }
    try {
        worker_ = services_.start_thread("vokta-fw-flash", std::move(worker));
    } catch (const std::system_error& error) {
        control->ticker_done.set();
        ticker_.join();
        return std::unexpected(std::string("spawn firmware flash worker failed: ") + error.what());
    }
    return {};
}

void FirmwareState::shut_down() {
    const std::scoped_lock lock(threads_mutex_);
    closed_ = true;
    if (control_) {
        control_->stopping.set();
        control_->cancel->request();
    }
    join_threads();
}

std::string staging_folder_name(std::uint32_t process_id, std::string_view port) {
    std::string name = "vokta-fw-" + std::to_string(process_id) + "-";
    for (const char c : port) {
        name.push_back(c == '/' || c == ':' || c == '\\' ? '_' : c);
    }
    return name;
}

void finish_flash_run(FlashJob& job, bool success) {
    if (job.registry) {
        serial_link::release_claim(*job.registry);
    }
    job.control->ticker_done.set();
    emit(*job.app, done_event(success));
    job.state->end();
    if (!success) {
        VOKTA_LOG_WARN(log_target, "firmware flash run ended without success", {"port", job.port});
    }
}

std::expected<void, std::string> start_flash(ws::AppHandle& app, FirmwareState& state, std::string_view given,
                                             std::optional<std::uint32_t> baud) {
    if (!state.try_begin()) {
        return std::unexpected(std::string(flash_in_progress));
    }
    const auto registry = app.state().get<BridgeLinkRegistry>();
    // The tool is given the listed device, so the name must stand for one of this machine's
    // serial ports (a stable by-id name stands for its device).
    const auto listed = given.empty()
                            ? std::nullopt
                            : serial_link::listed_port(
                                  registry ? registry->environment() : serial_link::system_link_environment(), given);
    if (!listed) {
        VOKTA_LOG_WARN(log_target, "flash refused: no such serial port", {"port", given});
        return refuse(state, port_not_found);
    }
    const std::string_view port = *listed;
    if (registry) {
        if (const auto holder = serial_link::claim_port(*registry, port, serial_link::port_busy_flashing)) {
            VOKTA_LOG_WARN(log_target, "flash refused: the port is claimed", {"port", port}, {"code", *holder});
            return refuse(state, *holder);
        }
    }
    const auto& services = state.services();
    if (services.stop_hid_session) {
        services.stop_hid_session();
    }
    if (services.close_data_route) {
        services.close_data_route();
    }
    if (registry) {
        if (const auto link = serial_link::current_link(*registry); link && link->port == port) {
            serial_link::suspend_for_flashing(*link);
            // Someone may have taken the port again between the suspension and here.
            if (link->port_slot->get()) {
                VOKTA_LOG_WARN(log_target, "serial link would not release the port: it holds the port again",
                               {"port", port});
                serial_link::release_claim(*registry);
                return refuse(state, port_busy_link_active);
            }
        }
    }
    const auto tool = services.bundle.find_tool ? services.bundle.find_tool() : std::nullopt;
    if (!tool) {
        resume_link_after_failure(registry.get());
        return refuse(state, espflash_not_bundled);
    }
    auto segments = services.bundle.load_segments ? services.bundle.load_segments()
                                                  : std::unexpected(FlashBundle::Failure{"bootloader", ""});
    if (!segments) {
        if (segments.error().problem.empty()) {
            VOKTA_LOG_WARN(log_target, "firmware segment not bundled", {"segment", segments.error().segment});
        } else {
            VOKTA_LOG_WARN(log_target, "firmware segment unusable: " + segments.error().problem);
        }
        resume_link_after_failure(registry.get());
        return refuse(state, firmware_not_bundled);
    }
    if (services.log_serial_ports) {
        services.log_serial_ports("flash_start");
    }

    auto cancel = platform::ProcessCancel::create();
    if (!cancel) {
        VOKTA_LOG_WARN(log_target, "flash threads would not start: " + cancel.error().text, {"port", port});
        resume_link_after_failure(registry.get());
        return refuse(state, flash_start_failed);
    }
    auto control = std::make_shared<RunControl>();
    control->cancel = std::move(*cancel);
    auto job = std::make_shared<FlashJob>();
    job->app = &app;
    job->state = &state;
    job->registry = registry;
    job->control = control;
    job->port = std::string(port);
    job->baud = baud;
    job->tool = *tool;
    job->segments = std::move(*segments);
    job->settings = services.settings;
    job->phase = std::make_shared<FlashPhase>(
        PhaseRecord{job->settings.clock->now(), job->settings.writing_expected, "writing", 0.0F});
    auto launched = state.launch(control, [job] { progress_ticker(job); }, [job] { flash_worker(job); });
    if (!launched) {
        VOKTA_LOG_WARN(log_target, "flash threads would not start: " + launched.error(), {"port", port});
        resume_link_after_failure(registry.get());
        return refuse(state, flash_start_failed);
    }
    return {};
}

}  // namespace vokta::firmware_flash
