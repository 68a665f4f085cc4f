#include "desktop/bridge/serial_diag/arrival_slots.hpp"

#include <utility>

#include "platform/atomic_wait.hpp"
#include "platform/clock.hpp"

namespace vokta::serial_diag {

namespace {

bool answers(const std::optional<PhoneCursorArrival>& report, std::string_view id) {
    return report && report->request_id == id && report->run_id == id;
}

}  // namespace

bool ArrivalSlots::accept(std::string_view text) {
    auto report = read_arrival_report(text);
    if (!report) {
        return false;
    }
    if (report->kind == run_report_kind) {
        {
            const std::scoped_lock lock(run_mutex_);
            run_ = std::move(*report);
        }
        run_signal_.fetch_add(1, std::memory_order_acq_rel);
        platform::wake_all(run_signal_);
        return true;
    }
    const std::scoped_lock lock(latest_mutex_);
    latest_ = std::move(*report);
    return true;
}

void ArrivalSlots::clear() {
    {
        const std::scoped_lock lock(latest_mutex_);
        latest_.reset();
    }
    const std::scoped_lock lock(run_mutex_);
    run_.reset();
}

std::optional<PhoneCursorArrival> ArrivalSlots::take_latest() {
    const std::scoped_lock lock(latest_mutex_);
    return std::exchange(latest_, std::nullopt);
}

std::optional<PhoneCursorArrival> ArrivalSlots::await_run_report(std::string_view id,
                                                                 std::chrono::nanoseconds timeout) {
    const auto& clock = platform::system_monotonic_clock();
    const auto started = clock.now();
    std::unique_lock lock(run_mutex_);
    while (!answers(run_, id)) {
        const auto waited = clock.now() - started;
        if (waited >= timeout) {
            break;
        }
        // Read under the lock: a report stored after it was released moves the word, so the
        // wait below returns at once instead of missing it.
        const auto seen = run_signal_.load(std::memory_order_acquire);
        ++waiting_;
        lock.unlock();
        platform::wait_on_word(run_signal_, seen, timeout - waited);
        lock.lock();
        --waiting_;
    }
    if (answers(run_, id)) {
        return std::exchange(run_, std::nullopt);
    }
    run_.reset();
    return std::nullopt;
}

std::size_t ArrivalSlots::waiting() const {
    const std::scoped_lock lock(run_mutex_);
    return waiting_;
}

ArrivalSlots& arrival_slots() {
    static ArrivalSlots slots;
    return slots;
}

bool accept_arrival_report(std::string_view text) { return arrival_slots().accept(text); }

void clear_arrival_reports() { arrival_slots().clear(); }

std::optional<PhoneCursorArrival> take_latest_arrival() { return arrival_slots().take_latest(); }

std::optional<PhoneCursorArrival> await_run_report(std::string_view id, std::chrono::nanoseconds timeout) {
    return arrival_slots().await_run_report(id, timeout);
}

}  // namespace vokta::serial_diag
