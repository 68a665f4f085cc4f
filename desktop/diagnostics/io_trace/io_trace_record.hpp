#pragma once
// The records of the input-to-touch trace: what the engine, the HID session worker and the
// serial link post, each with the instants it was taken at. Records own their texts and JSON
// values; the texts of HID outcomes and sends are the program's constants and only referenced.
// The engine's own events are scalar events: constants and numbers held inline, so posting one
// on the engine thread allocates nothing and the writer thread alone builds and frees JSON.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/scalar_fields.hpp"
#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/traced_report.hpp"
#include "desktop/runtime_engine/webview/capture_motion_batch.hpp"

namespace vokta::io_trace {

using Instant = std::chrono::steady_clock::time_point;

// What became of a report in the HID session's queue.
struct HidQueued {
    std::uint64_t seq = 0;
    Instant at;
};
struct HidDropped {
    std::string_view reason;
};
struct HidNotSent {};
using HidEnqueueOutcome = std::variant<HidNotSent, HidQueued, HidDropped>;

struct KeyRecord {
    std::string key;
    bool src_is_mouse = false;
    bool down = false;
    Instant at;
};

struct WheelRecord {
    double delta_y = 0;
    Instant at;
};

// The web-view path's motion, with the capture's statistics when the take carried them.
struct MotionRecord {
    double dx = 0;
    double dy = 0;
    Instant at;
    std::optional<runtime_engine::webview::AccumulatedMotionBatch> stats;
};

struct CursorPosRecord {
    double x = 0;
    double y = 0;
    Instant at;
};

struct CursorTapRecord {
    std::string tap;
    double x = 0;
    double y = 0;
    Instant at;
};

struct ReleaseRecord {
    std::string scope;
    Instant at;
};

struct OwnedEventRecord {
    std::string kind;
    Instant at;
    json::Value fields;
    std::uint64_t owner = 0;
};

struct EventRecord {
    std::string kind;
    Instant at;
    json::Value fields;
};

// An event whose name is a constant of the program and whose fields are scalars; written as
// an `EventRecord` with the same fields.
struct ScalarEventRecord {
    std::string_view kind;
    Instant at;
    json::ScalarFields fields;
};

struct ProfileRecord {
    json::Value profile;
    Instant at;
};

// The iOS report composer's side of a ten-contact report.
struct ComposerInfo {
    std::optional<std::uint64_t> aux_id;
    std::optional<std::uint64_t> released_aux_id;
    std::uint64_t composer_generation = 0;
    std::uint16_t down_mask = 0;
    bool aux_down = false;
};

// The 11-byte single-contact report, or the 50-byte ten-contact one (`ten_contact`).
struct TouchOutRecord {
    bool ten_contact = false;
    runtime_engine::engine_bridge::TracedReport report;
    std::optional<ComposerInfo> composer;
    Instant at;
    HidEnqueueOutcome hid;
};

struct PointerOutRecord {
    std::uint8_t buttons = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::int8_t wheel = 0;
    Instant at;
    HidEnqueueOutcome hid;
};

struct HidPaceRecord {
    std::optional<std::chrono::nanoseconds> move_interval;
    std::chrono::nanoseconds move_slack{0};
    bool timer_lease = false;
    bool hi_res_timer = false;
    Instant at;
};

struct HidStopCancelRecord {
    std::uint64_t moves = 0;
    Instant at;
};

struct HidSendAttempt {
    Instant begin;
    Instant end;
    std::uint32_t attempt = 0;
    std::uint32_t rebuild = 0;
    bool ok = false;
};

struct HidSendTrace {
    std::uint16_t device = 0;
    std::string_view touch;
    std::string_view send_class;
    std::uint64_t seq_first = 0;
    std::uint64_t seq_last = 0;
    std::uint32_t part = 0;
    std::uint32_t reports = 0;
    Instant queued;
    Instant begin;
    Instant end;
    std::vector<HidSendAttempt> attempts;
    std::string_view outcome;
};

struct SerialWriteRow {
    std::uint64_t seq_first = 0;
    std::uint64_t seq_last = 0;
    std::uint32_t part = 0;
    std::uint32_t attempt = 0;
    Instant enqueued;
};

struct SerialWriteTrace {
    std::vector<SerialWriteRow> hid;
    std::optional<Instant> write_begin;
    std::optional<Instant> write_end;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    bool ok = false;
};

struct EdgeRecord {
    std::uint64_t seq = 0;
    Instant arrived;
    Instant handled;
    std::string src;
    std::string key;
    std::optional<bool> down;
    std::string dest;
    HidEnqueueOutcome hid;
};

struct NativeMotionRecord {
    Instant at;
    Instant first_arrival;
    Instant last_arrival;
    std::string owner;
    std::string delivery;
    std::string outcome;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint32_t samples = 0;
};

using IoTraceRecord =
    std::variant<KeyRecord, WheelRecord, MotionRecord, CursorPosRecord, CursorTapRecord, ReleaseRecord,
                 OwnedEventRecord, EventRecord, ProfileRecord, TouchOutRecord, PointerOutRecord, HidPaceRecord,
                 HidStopCancelRecord, std::unique_ptr<HidSendTrace>, std::unique_ptr<SerialWriteTrace>, EdgeRecord,
                 NativeMotionRecord, ScalarEventRecord>;

// What travels from the posters to the writer thread.
struct RecordMessage {
    IoTraceRecord record;
    std::uint64_t generation = 0;
};
struct SessionStartMessage {
    std::uint64_t generation = 0;
    Instant start;
};
struct SessionStopMessage {
    std::uint64_t generation = 0;
};
using IoTraceMessage = std::variant<RecordMessage, SessionStartMessage, SessionStopMessage>;

}  // namespace vokta::io_trace
