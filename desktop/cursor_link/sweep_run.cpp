#include "desktop/cursor_link/sweep_run.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "desktop/cursor_link/calibration_requests.hpp"
#include "desktop/cursor_link/panel_turn_store.hpp"
#include "desktop/cursor_link/sweep_verdict.hpp"
#include "desktop/cursor_link/timestamp.hpp"
#include "platform/uuid.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::cursor_link {
namespace {

constexpr std::size_t kInboxCapacity = 256;
// The sweep needs every report, so the inbox refuses only far past anything a phone sends.
constexpr std::size_t kInboxHardLimit = 65536;

std::optional<std::int32_t> int32_member(const json::Value& value) {
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Both absent is equal, one absent differs, both present compare as JSON values.
bool member_differs(const json::Value& start, const json::Value& end, std::string_view key) {
    const json::Value* a = start.is_object() && start.contains(key) ? &start[std::string(key)] : nullptr;
    const json::Value* b = end.is_object() && end.contains(key) ? &end[std::string(key)] : nullptr;
    if (a == nullptr || b == nullptr) return (a == nullptr) != (b == nullptr);
    return *a != *b;
}

std::expected<std::filesystem::path, std::string> artifact_folder(CursorLink& link,
                                                                  const std::optional<std::filesystem::path>& log) {
    std::filesystem::path folder;
    if (log) {
        folder = log->parent_path();
    } else {
        if (!link.files().app_data_dir) return std::unexpected(std::string("cursor_link_no_app_data_dir"));
        folder = *link.files().app_data_dir / "ruzadi-raw-test-logs";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected("artifact_dir_failed: " + error.message());
    return folder;
}

struct RawTestCopy {
    std::string session_id;
    std::optional<std::filesystem::path> log_path;
    Instant started{};
    std::int32_t display_id = 0;
    bool self_test = false;
};

std::expected<SweepReport, std::string> finish_sweep(CursorLink& link, const SweepPorts& ports, SweepSession& session,
                                                     const std::vector<SweepPoint>& points, SweepArtifact& artifact,
                                                     const std::string& sweep_id, const RawTestCopy& raw) {
    json::Value end_document;
    {
        const auto fields = link.state().lock();
        if (fields->display.display_state_doc && fields->display.display_state_doc->document) {
            end_document = *fields->display.display_state_doc->document;
        }
    }
    if (member_differs(session.dstate, end_document, "topologyKind") ||
        member_differs(session.dstate, end_document, "targetDisplayId")) {
        session.flags.emplace_back("topology_transition");
    }
    const SweepVerdict verdict = build_sweep_verdict(session, points);
    if (const auto turn = measured_panel_turn(session, verdict);
        turn && panel_turn::store_key(session.dstate) == panel_turn::store_key(end_document)) {
        panel_turn::record(link.files(), session.dstate, *turn, session.session_id);
    }
    const std::string finished_at = format_timestamp(ports.wall_clock->now());
    if (auto written = artifact.write_session_end(session, end_document, finished_at); !written) {
        return std::unexpected(written.error());
    }
    if (auto written = artifact.write_verdict(verdict, finished_at); !written) return std::unexpected(written.error());
    (void)artifact.flush();

    SweepReport report;
    report.sweep_id = sweep_id;
    report.verdict = verdict;
    report.report_text = sweep_report_text(session, verdict, points, end_document);
    report.artifact_path = common::decode_utf8_lossy(artifact.path().string());
    report.priority.push_back(common::decode_utf8_lossy(artifact.path().filename().string()));
    if (raw.log_path) {
        report.log_path = common::decode_utf8_lossy(raw.log_path->string());
        report.priority.push_back(common::decode_utf8_lossy(raw.log_path->filename().string()));
    }
    return report;
}

}  // namespace

std::uint64_t sweep_ms_since(Instant since, Instant now) {
    return now > since
               ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count())
               : 0;
}

bool sweep_budget_spent(Instant raw_test_started, Instant now) {
    return now > raw_test_started && now - raw_test_started >= kSweepBudget;
}

const PointPlan& main_point_plan() {
    static const PointPlan plan = {{50, 50},   {52.1, 52.1}, {50, 54},   {46.5, 53.5}, {44, 50}, {45.1, 45.1},
                                   {50, 41.5}, {57.1, 42.9}, {61.5, 50}, {59.2, 59.2}, {50, 65}, {38, 62},
                                   {31, 50},   {35.2, 35.2}, {50, 27},   {68, 32},     {78, 50}, {71.6, 71.6},
                                   {50, 83},   {24.9, 75.1}, {12, 50},   {21.4, 21.4}, {50, 7},  {81.8, 18.2},
                                   {97, 50},   {99, 99},     {1, 99},    {1, 1},       {99, 1}};
    return plan;
}

const PointPlan& relaunch_point_plan() {
    static const PointPlan plan = {{5, 5}, {50, 5}, {95, 5}, {5, 50}, {50, 50}, {95, 50}, {5, 95}, {50, 95}, {95, 95}};
    return plan;
}

std::optional<std::int32_t> relaunch_display(const json::Value& start_document, std::int32_t current_display_id) {
    if (start_document.is_object()) {
        if (const auto target = start_document.find("targetDisplayId"); target != start_document.end()) {
            if (const auto id = int32_member(*target); id && *id != current_display_id) return id;
        }
        if (const auto displays = start_document.find("externalDisplays");
            displays != start_document.end() && displays->is_array()) {
            for (const auto& element : *displays) {
                if (!element.is_object()) continue;
                const auto id_member = element.find("displayId");
                if (id_member == element.end()) continue;
                if (const auto id = int32_member(*id_member); id && *id != current_display_id) return id;
            }
        }
    }
    if (current_display_id != 0) return 0;
    return std::nullopt;
}

std::expected<SweepReport, std::string> run_sweep_session(CursorLink& link, const SweepPorts& ports, SweepInbox& inbox,
                                                          const std::string& sweep_id,
                                                          const std::atomic<bool>& cancel) {
    CursorLinkState& state = link.state();
    RawTestCopy raw;
    {
        const auto session = state.raw_test.lock();
        if (!session->has_value()) return std::unexpected(std::string("raw_test_not_active"));
        const RawTestSession& s = **session;
        raw = RawTestCopy{s.session_id, s.log_path, s.started, s.display_id, s.self_test};
    }
    if (!raw.self_test) return std::unexpected(std::string("raw_test_not_self_test"));

    SweepSession session;
    {
        const auto fields = state.lock();
        if (fields->display.device_document) {
            session.dev = *fields->display.device_document;
        } else if (fields->display.device) {
            session.dev = json::encode(*fields->display.device);
        }
        if (!fields->display.display_state_doc || !fields->display.display_state_doc->document) {
            return std::unexpected(std::string("display_state_unavailable"));
        }
        session.dstate = *fields->display.display_state_doc->document;
    }

    auto folder = artifact_folder(link, raw.log_path);
    if (!folder) return std::unexpected(folder.error());
    auto artifact = SweepArtifact::create(*folder / artifact_file_name(ports.wall_clock->now(), raw.session_id));
    if (!artifact) return std::unexpected(artifact.error());

    session.session_id = raw.session_id;
    session.started_at = format_timestamp(ports.wall_clock->now());
    session.app_version_pc = ports.app_version;
    if (auto written = artifact->write_session(session); !written) return std::unexpected(written.error());

    const panel_turn::Lookup remembered = panel_turn::lookup(link.files(), session.dstate);
    const PreferredTurn preferred{remembered.found, remembered.turn};
    SweepContext context{link, ports, inbox, *artifact, sweep_id, cancel, raw.started, 0};
    const auto out_of_time = [&] { return sweep_budget_spent(raw.started, ports.clock->now()); };
    std::vector<SweepPoint> points;
    std::int32_t display_id = raw.display_id;
    std::uint64_t overall_total = 3 * main_point_plan().size();
    const auto keep = [&](DirectionResult& result, bool with_degraded) {
        if (with_degraded) {
            session.degraded.insert(session.degraded.end(), result.attempt.ready.degraded.begin(),
                                    result.attempt.ready.degraded.end());
        }
        session.attempts.push_back(std::move(result.attempt));
        std::ranges::move(result.points, std::back_inserter(points));
    };

    for (std::uint32_t index = 0; index < 3; ++index) {
        if (cancel.load() || out_of_time()) break;
        const auto direction = static_cast<SweepDirection>(index);
        DirectionRun run{direction,     index + 1, 0, display_id, &main_point_plan(), main_point_plan().size(),
                         overall_total, preferred};
        auto result = run_sweep_direction(context, run);
        if (!result) {
            session.terminal_error = result.error();
            break;
        }
        const bool landed = std::ranges::any_of(result->points,
                                                [](const SweepPoint& p) { return p.state != LandingState::None; });
        const bool legacy = result->attempt.ready.legacy;
        keep(*result, true);
        if (direction != SweepDirection::Portrait || landed) continue;

        if (legacy) {
            session.route_unavailable = true;
            break;
        }
        const auto target = relaunch_display(session.dstate, display_id);
        if (!target) {
            session.route_unavailable = true;
            break;
        }
        if (auto sent = ports.cal_request("RELAUNCH", "displayId=" + std::to_string(*target)); !sent) {
            return std::unexpected(sent.error());
        }
        const RelaunchRecord relaunch{"no_landings",
                                      display_id,
                                      *target,
                                      SweepDirection::Portrait,
                                      relaunch_point_plan().size(),
                                      sweep_ms_since(raw.started, ports.clock->now())};
        if (auto written = artifact->write_relaunch(relaunch); !written) return std::unexpected(written.error());
        {
            const auto raw_test = state.raw_test.lock();
            if (raw_test->has_value()) (*raw_test)->display_id = *target;
        }
        display_id = *target;
        overall_total += relaunch_point_plan().size();
        DirectionRun again{SweepDirection::Portrait,
                           1,
                           1,
                           display_id,
                           &relaunch_point_plan(),
                           relaunch_point_plan().size(),
                           overall_total,
                           preferred};
        auto second = run_sweep_direction(context, again);
        if (!second) {
            session.terminal_error = second.error();
            break;
        }
        const bool second_landed = std::ranges::any_of(second->points, [](const SweepPoint& p) {
            return p.state != LandingState::None;
        });
        keep(*second, false);
        if (!second_landed) {
            session.route_unavailable = true;
            break;
        }
    }
    session.cancelled = cancel.load() || out_of_time();
    std::ranges::sort(session.degraded);
    session.degraded.erase(std::unique(session.degraded.begin(), session.degraded.end()), session.degraded.end());
    return finish_sweep(link, ports, session, points, *artifact, sweep_id, raw);
}

void sweep_thread_main(const std::shared_ptr<CursorLink>& link, const SweepPorts& ports,
                       const std::shared_ptr<SweepInbox>& inbox, const std::string& sweep_id,
                       const std::shared_ptr<std::atomic<bool>>& cancel) {
    auto outcome = run_sweep_session(*link, ports, *inbox, sweep_id, *cancel);
    if (ports.end_raw_test) ports.end_raw_test();
    {
        auto slot = link->state().sweep_inbox.lock();
        if (slot->has_value() && (*slot)->sweep_id == sweep_id) slot->reset();
    }
    inbox->close();
    const SweepReport report = outcome ? std::move(*outcome) : fallback_sweep_report(sweep_id, outcome.error());
    if (ports.emit) ports.emit(kSweepDoneEvent, json::to_string(to_json(report)));
}

std::expected<std::string, std::string> start_sweep(const std::shared_ptr<CursorLink>& link, SweepPorts ports) {
    CursorLinkState& state = link->state();
    const RawTestServices& services = link->services().raw_test;
    if (!(services.hid_owned_by && services.hid_owned_by(kSelfTestOwner))) {
        const bool running = services.hid_active && services.hid_active();
        return std::unexpected(std::string(running ? "mapping_run_active" : "self_test_hid_not_owned"));
    }
    {
        const auto raw = state.raw_test.lock();
        if (!raw->has_value() || !(*raw)->self_test) return std::unexpected(std::string("raw_test_not_active"));
    }
    SweepHandle handle;
    {
        auto slot = state.sweep_inbox.lock();
        if (slot->has_value()) return std::unexpected(std::string("sweep_already_running"));
        auto uuid = platform::uuid_v4(*link->files().random);
        if (!uuid) return std::unexpected("random_source_failed: " + uuid.error().text);
        std::erase(*uuid, '-');
        handle = SweepHandle{std::make_shared<SweepInbox>(kInboxCapacity, kInboxHardLimit), std::move(*uuid),
                             std::make_shared<std::atomic<bool>>(false)};
        *slot = handle;
    }
    auto spawned = state.threads.spawn("vokta-selftest-sweep", [link, ports = std::move(ports), handle] {
        sweep_thread_main(link, ports, handle.inbox, handle.sweep_id, handle.cancel);
    });
    if (!spawned) {
        state.sweep_inbox.lock()->reset();
        return std::unexpected("sweep_spawn_failed: " + spawned.error().text);
    }
    return handle.sweep_id;
}

std::expected<void, std::string> cancel_sweep(CursorLinkState& state, std::string_view sweep_id) {
    const auto slot = state.sweep_inbox.lock();
    if (!slot->has_value()) return {};
    if ((*slot)->sweep_id != sweep_id) return std::unexpected(std::string("sweep_id_mismatch"));
    (*slot)->cancel->store(true);
    return {};
}

void cancel_running_sweep(CursorLinkState& state) {
    const auto slot = state.sweep_inbox.lock();
    if (slot->has_value()) (*slot)->cancel->store(true);
}

SweepPorts link_sweep_ports(const std::shared_ptr<CursorLink>& link, AppHandle& app) {
    SweepPorts ports;
    ports.clock = link->services().clock;
    ports.wall_clock = link->services().wall_clock;
    ports.receive = [clock = ports.clock](SweepInbox& inbox, Instant deadline) {
        const auto left = deadline - clock->now();
        return inbox.pop_wait(std::chrono::steady_clock::now() + std::max<std::chrono::steady_clock::duration>(
                                                                     left, std::chrono::steady_clock::duration{}));
    };
    ports.pause = [](const std::atomic<bool>& flag, std::chrono::milliseconds span) {
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (!flag.load()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
        }
        return true;
    };
    ports.set_orientation = [link](std::string_view word) { return raw_test_set_orientation(*link, word); };
    ports.tap = [link](double x, double y, std::uint64_t index) { return raw_test_tap(*link, x, y, index); };
    ports.cal_request = [link](std::string_view name, std::string_view detail) -> std::expected<void, std::string> {
        auto sent = send_cal_request(*link, name, detail);
        if (!sent) return std::unexpected(sent.error());
        return {};
    };
    ports.end_raw_test = [link] { (void)raw_test_end(*link); };
    ports.emit = [&app](std::string_view event, std::string payload) { (void)app.emit(event, std::move(payload)); };
    ports.log = [link](std::string_view tag, std::string_view text) { link->cal_log(tag, text); };
    ports.app_version = app.config().version;
    return ports;
}

}  // namespace vokta::cursor_link
