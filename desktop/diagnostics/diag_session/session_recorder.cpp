#include "desktop/diagnostics/diag_session/session_recorder.hpp"

#include "desktop/diagnostics/diag_session/diag_events.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "common/time.hpp"
#include "desktop/bridge/serial_diag/cursor_path.hpp"
#include "desktop/bridge/serial_link/reader.hpp"
#include "desktop/diagnostics/diag_session/diag_file.hpp"
#include "desktop/diagnostics/diag_session/run_summary.hpp"
#include "platform/thread_name.hpp"

namespace vokta::diag_session {

namespace {

double rounded_secs(std::chrono::nanoseconds span) {
    return std::round(std::chrono::duration<double>(span).count() * 1000.0) / 1000.0;
}

serial_link::BridgeLinkRegistry& no_links() {
    static serial_link::BridgeLinkRegistry registry;
    return registry;
}

}  // namespace

std::string diagnostics_request_text(std::string_view kind, std::optional<std::string_view> run_id,
                                     std::uint32_t target_hz) {
    std::string text = "CDIAGREQ " + std::string(kind);
    if (run_id) {
        text += " " + std::string(*run_id);
    }
    return text + " hz=" + std::to_string(target_hz);
}

void DiagStopSignal::stop() {
    {
        const std::scoped_lock lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool DiagStopSignal::stopped() const {
    const std::scoped_lock lock(mutex_);
    return stopped_;
}

bool DiagStopSignal::wait_for(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return stopped_; });
}

std::string run_id_of(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    (void)gmtime_r(&seconds, &utc);
    char text[32];
    (void)std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                        utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

DiagSessionRecorder::DiagSessionRecorder(RecorderServices services) : services_(std::move(services)) {
    if (!services_.figures) {
        services_.figures.emplace();
    }
}

DiagSessionRecorder::~DiagSessionRecorder() {
    std::optional<ActiveDiagRun> run;
    {
        const std::scoped_lock lock(active_mutex_);
        run.swap(active_);
    }
    if (run) {
        run->stop_signal->stop();
        if (run->sampler.joinable()) run->sampler.join();
    }
}

std::optional<serial_status::LinkReading> DiagSessionRecorder::read_link() const {
    return serial_status::read_active_link(services_.links ? *services_.links : no_links());
}

std::shared_ptr<PhoneDiagnostics> DiagSessionRecorder::phone() const {
    return services_.phone ? services_.phone() : nullptr;
}

void DiagSessionRecorder::start(std::string_view hid_transport, const std::optional<std::string>& port) {
    std::unique_lock lock(active_mutex_);
    if (active_) {
        return;
    }
    const auto link = services_.links ? serial_link::current_link(*services_.links) : nullptr;
    const auto reading = read_link();
    const auto phone_link = phone();

    DiagRunHead head;
    const auto wall_now = services_.wall->now();
    head.run_id = run_id_of(wall_now);
    head.started_at = common::format_rfc3339(wall_now);
    head.hid_transport = std::string(hid_transport);
    head.port = port ? port : (reading ? std::optional<std::string>(reading->port) : std::nullopt);
    head.data_route = phone_link ? phone_link->route() : "unknown";
    if (link) {
        const serial_link::BridgePeerStatus peer = serial_link::peer_status(*link);
        head.fw_version = peer.version;
        head.fw_proto = peer.fw_proto;
    }
    if (reading) {
        head.touch_move_hz = reading->touch_move_hz;
    }
    head.cursor_effective_hz = phone_link ? phone_link->cursor_target_hz() : 0;
    const auto idle = serial_link::reader_idle_sleep();
    head.reader_idle_sleep_ms = idle ? static_cast<std::uint64_t>(idle->count()) : 0;
    head.app_version = services_.app_version;

    (void)serial_diag::reset();
    figures().arrivals.clear();

    std::optional<std::filesystem::path> path;
    if (services_.app_data) {
        path = *services_.app_data / "logs" / "diag" / ("serial-" + head.run_id + ".jsonl");
    }
    VOKTA_LOG_INFO(log_target, "diag session recording started", {"run", head.run_id}, {"route", head.data_route},
                   {"transport", head.hid_transport},
                   {"proto", head.fw_proto ? std::to_string(*head.fw_proto) : std::string()},
                   {"reader_idle_sleep_ms", head.reader_idle_sleep_ms});

    ActiveDiagRun run;
    run.head = head;
    run.load_at_start = reading ? reading->firmware_load : std::nullopt;
    run.path = path;
    run.stop_signal = std::make_shared<DiagStopSignal>();
    open_events();
    try {
        run.sampler = std::thread([this, signal = run.stop_signal, head, path] {
            (void)platform::set_current_thread_name("vokta-diag-session");
            sample_loop(signal, head, path);
        });
    } catch (const std::system_error& e) {
        VOKTA_LOG_WARN(log_target, std::string("spawn diag session sampler failed: ") + e.what());
    }
    run.started = services_.clock->now();
    run.census_baseline = figures().census.snapshot();
    run.egress_baseline = serial_diag::egress_totals(figures().egress, figures().census);
    active_ = std::move(run);
    lock.unlock();

    if (phone_link) {
        if (auto sent = phone_link->request_phone_diagnostics("reset", head.run_id); !sent) {
            VOKTA_LOG_WARN(log_target, "diag arrival reset request failed: " + sent.error());
        }
    }
}

void DiagSessionRecorder::sample_loop(const std::shared_ptr<DiagStopSignal>& signal, DiagRunHead head,
                                      std::optional<std::filesystem::path> path) {
    if (path) {
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        if (ec) {
            VOKTA_LOG_WARN(log_target, "diag session dir failed: " + ec.message(), {"path", path->string()});
        }
        prune_folder(path->parent_path());
        write_line(*path, "run_head", "head", json::encode(head));
    }
    for (;;) {
        const bool stopped = services_.wait ? services_.wait(*signal, sample_period) : signal->wait_for(sample_period);
        if (stopped) {
            return;
        }
        DiagSample sample;
        const auto events = take_events().size();
        {
            const std::scoped_lock lock(active_mutex_);
            if (!active_ || active_->stop_signal != signal) {
                return;
            }
            active_->events += events;
            serial_status::DiagSessionRecord record{active_->started,
                                                    active_->head.cursor_effective_hz,
                                                    active_->census_baseline,
                                                    active_->egress_baseline,
                                                    {}};
            if (!active_->samples.empty()) {
                record.samples.push_back(active_->samples.back());
            }
            sample = serial_status::diagnostics_snapshot(services_.links ? *services_.links : no_links(), record,
                                                         services_.clock->now(), figures());
            if (active_->samples.size() >= ring_capacity) {
                active_->samples.pop_front();
            }
            active_->samples.push_back(sample);
        }
        if (path) {
            write_line(*path, "sample", "sample", json::encode(sample));
        }
    }
}

void DiagSessionRecorder::stop() {
    std::optional<ActiveDiagRun> run;
    {
        const std::scoped_lock lock(active_mutex_);
        run.swap(active_);
    }
    if (!run) {
        return;
    }
    run->stop_signal->stop();
    if (run->sampler.joinable()) {
        run->sampler.join();
    }
    run->events += take_events().size();
    close_events();
    StopReadings stop;
    stop.duration_secs = rounded_secs(services_.clock->now() - run->started);
    figures().arrivals.clear();
    if (const auto phone_link = phone()) {
        if (auto sent = phone_link->request_phone_diagnostics("report", run->head.run_id); !sent) {
            VOKTA_LOG_WARN(log_target, "diag arrival report request failed: " + sent.error());
        }
    }
    stop.arrival_run = figures().arrivals.await_run_report(run->head.run_id, run_report_wait);
    stop.link = read_link();
    stop.census = serial_diag::census_increase(figures().census.snapshot(), run->census_baseline);
    stop.note = serial_diag::census_note_status();
    const serial_diag::CadenceFigures& cadence = serial_diag::cadence_figures();
    stop.ticks = TickWindow{cadence.first_send_us.load(), cadence.last_send_us.load(), cadence.paced_gap_us.load(),
                            cadence.breaks.load(), cadence.break_gap_us.load()};
    stop.cursor_host_ms = figures().histograms.summary(serial_diag::CursorPathHistogram::host);
    stop.cursor_age_ms = figures().histograms.summary(serial_diag::CursorPathHistogram::age);
    stop.tick_late_ms = figures().histograms.summary(serial_diag::CursorPathHistogram::tick_late);
    stop.egress = figures().meter.read(serial_diag::egress_totals(figures().egress, figures().census),
                                       services_.clock->now());
    stop.egress.set_totals(serial_diag::egress_increase(stop.egress.totals(), run->egress_baseline));
    stop.ended_at = common::format_rfc3339(services_.wall->now());

    FinishedDiagRun finished;
    finished.head = run->head;
    finished.samples.assign(run->samples.begin(), run->samples.end());
    finished.events = run->events;
    finished.summary = summarize(finished.head, finished.samples, run->load_at_start, stop);
    if (run->path) {
        write_line(*run->path, "run_summary", "summary", json::encode(finished.summary));
        finished.path = run->path->string();
    }
    VOKTA_LOG_INFO(log_target, "diag session recording stopped", {"run", finished.head.run_id},
                   {"secs", finished.summary.duration_secs}, {"samples", finished.summary.samples},
                   {"generated", finished.summary.census.generated}, {"written", finished.summary.census.completed_ok},
                   {"balanced", balanced_field(finished.summary.conservation)});
    const std::scoped_lock lock(last_mutex_);
    last_ = std::move(finished);
}

std::optional<DiagReplay> DiagSessionRecorder::replay() const {
    {
        const std::scoped_lock lock(active_mutex_);
        if (active_) {
            return DiagReplay{active_->head,
                              {active_->samples.begin(), active_->samples.end()},
                              std::nullopt,
                              active_->path ? std::optional<std::string>(active_->path->string()) : std::nullopt};
        }
    }
    const std::scoped_lock lock(last_mutex_);
    if (!last_) {
        return std::nullopt;
    }
    return DiagReplay{last_->head, last_->samples, last_->summary, last_->path};
}

std::uint64_t DiagSessionRecorder::events_counted() const {
    {
        const std::scoped_lock lock(active_mutex_);
        if (active_) return active_->events;
    }
    const std::scoped_lock lock(last_mutex_);
    return last_ ? last_->events : 0;
}

}  // namespace vokta::diag_session
