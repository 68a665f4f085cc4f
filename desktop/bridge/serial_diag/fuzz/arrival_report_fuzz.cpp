// Feeds arbitrary text to the arrival report reader and the report slots, and checks what the
// diagnostics rely on: a report is taken or refused as a whole (a refused text changes no slot),
// a run report lands only in the run slot and any other only in the latest slot, and a report
// written back reads again as the same report while its figures are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/json/decode.hpp"
#include "desktop/bridge/serial_diag/arrival_slots.hpp"

namespace {

using vokta::serial_diag::ArrivalSlots;
using vokta::serial_diag::LatencyMs;
using vokta::serial_diag::PhoneCursorArrival;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "arrival report fuzz: %s\n", what);
        std::abort();
    }
}

bool finite(const LatencyMs& l) {
    return std::isfinite(l.avg) && std::isfinite(l.p50) && std::isfinite(l.p95) && std::isfinite(l.p99) &&
           std::isfinite(l.p999) && std::isfinite(l.max);
}

bool finite(const PhoneCursorArrival& r) {
    return std::isfinite(r.secs) && std::isfinite(r.p50_ms) && std::isfinite(r.p95_ms) && std::isfinite(r.p99_ms) &&
           std::isfinite(r.p999_ms) && std::isfinite(r.max_ms) && std::isfinite(r.target_hz) &&
           (!r.reader_late_ms || finite(*r.reader_late_ms)) && (!r.reader_blocked_ms || finite(*r.reader_blocked_ms));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = vokta::serial_diag::read_arrival_report(text);

    // Slots holding a report of each kind beforehand, so a refusal that touched one would show.
    ArrivalSlots slots;
    require(slots.accept(R"({"kind":"window","packets":1})"), "the latest seed was refused");
    require(slots.accept(R"({"kind":"run","requestId":"seed","runId":"seed","packets":2})"),
            "the run seed was refused");
    const bool accepted = slots.accept(text);
    require(accepted == read.has_value(), "the slots and the reader disagree");

    const auto latest = slots.take_latest();
    const auto run = slots.await_run_report("seed", std::chrono::nanoseconds(0));
    if (!accepted) {
        require(latest && latest->packets == 1, "a refused report changed the latest slot");
        require(run && run->packets == 2, "a refused report changed the run slot");
        return 0;
    }
    const bool is_run = read->kind == vokta::serial_diag::run_report_kind;
    require(latest.has_value() && (is_run ? latest->packets == 1 : *latest == *read),
            "a report reached the wrong slot");
    const bool answers_seed = read->request_id == "seed" && read->run_id == "seed";
    require(is_run ? (run.has_value() == answers_seed) : (run && run->packets == 2),
            "a run report reached the wrong slot");

    if (finite(*read)) {
        const auto again = vokta::serial_diag::read_arrival_report(vokta::json::encode_text(*read));
        require(again.has_value() && *again == *read, "a report written back does not read the same");
    }
    return 0;
}
