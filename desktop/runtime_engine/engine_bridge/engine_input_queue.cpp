#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"

#include <algorithm>
#include <concepts>
#include <limits>
#include <utility>

#include "common/road_stamps.hpp"

namespace vokta::runtime_engine::engine_bridge {

namespace {

// The running sums of motion that the next motion record could merge into.
struct MotionSums {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint32_t samples = 0;
    std::uint64_t revision = 0;
};

MotionSums sums_of(const NativeMotionRecord& motion) { return {motion.dx, motion.dy, motion.samples, motion.revision}; }

// a + b into `out`; false, leaving `out` alone, when the sum leaves T's range.
template <std::integral T>
bool checked_add(T a, T b, T& out) {
    using Limits = std::numeric_limits<T>;
    if ((b > 0 && a > Limits::max() - b) || (b < 0 && a < Limits::min() - b)) {
        return false;
    }
    out = static_cast<T>(a + b);
    return true;
}

// `into` plus `add`, or nothing when a sum would leave its type's range.
std::optional<MotionSums> merged_sums(const MotionSums& into, const NativeMotionRecord& add) {
    MotionSums out = into;
    if (!checked_add(into.dx, add.dx, out.dx) || !checked_add(into.dy, add.dy, out.dy) ||
        !checked_add(into.samples, add.samples, out.samples)) {
        return std::nullopt;
    }
    return out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return checked_add(a, b, sum) ? sum : std::numeric_limits<std::uint64_t>::max();
}

bool is_mouse_input(const NativeInputRecord& record) { return !std::holds_alternative<KeyInput>(record.input); }

// Whether a control with `barrier` and `scope` removes `record`: events always stay, and so does
// anything queued after the barrier; scope mouse keeps native key records.
bool cancels(const EngineInputRecord& record, std::uint64_t barrier, ControlScope scope) {
    if (record.seq >= barrier || record.is_event()) {
        return false;
    }
    if (scope == ControlScope::all || record.is_motion()) {
        return true;
    }
    return is_mouse_input(std::get<NativeInputRecord>(record.item));
}

}  // namespace

EngineInputQueue::EngineInputQueue(precise_wait::Waker wake, QueueLimits limits)
    : wake_(std::move(wake)), limits_(limits) {}

EngineInputQueue::~EngineInputQueue() = default;

std::expected<std::uint64_t, PushRefusal> EngineInputQueue::push_input(EngineInputEvent event, std::uint64_t cost) {
    const std::scoped_lock lock(mutex_);
    if (closed_) {
        return std::unexpected(PushRefusal::Closed);
    }
    if (records_.size() >= limits_.records || saturating_add(bytes_queued_, cost) > limits_.bytes) {
        return std::unexpected(PushRefusal::Full);
    }
    const std::uint64_t seq = next_seq_++;
    bytes_queued_ += cost;
    records_.push_back({.item = std::move(event), .seq = seq, .cost = cost});
    depth_peak_ = std::max<std::uint64_t>(depth_peak_, records_.size());
    if (parked_) {
        parked_ = false;
        signal_locked();
    }
    return seq;
}

void EngineInputQueue::post_control(ControlScope scope, ControlReason reason) {
    const std::scoped_lock lock(mutex_);
    post_control_locked({.barrier = next_seq_, .reasons = reason_bit(reason), .scope = scope});
}

void EngineInputQueue::post_control_locked(const EngineControl& control) {
    pending_ = pending_ ? pending_->merged_with(control) : control;
    // Judged by this control alone: a merged-in older barrier has already done its removal.
    const std::size_t removed = records_.remove_if(
        [&](const EngineInputRecord& record) { return cancels(record, control.barrier, control.scope); });
    cancelled_ += removed;
    control_posted_ = true;
    parked_ = false;
    signal_locked();
}

BatchOutcome EngineInputQueue::push_batch(std::span<const NativeRecord> batch) {
    if (batch.empty()) {
        return BatchOutcome::accepted;
    }
    const std::scoped_lock lock(mutex_);
    if (closed_) {
        return BatchOutcome::closed;
    }

    // Plan first, so a batch that does not fit leaves the ring untouched.
    std::optional<MotionSums> candidate;
    if (!records_.empty() && records_.back().is_motion()) {
        candidate = sums_of(std::get<NativeMotionRecord>(records_.back().item));
    }
    std::uint64_t new_slots = 0;
    bool sum_overflow = false;
    for (const NativeRecord& record : batch) {
        const auto* motion = std::get_if<NativeMotionRecord>(&record);
        if (motion == nullptr) {
            ++new_slots;
            candidate.reset();
        } else if (candidate && candidate->revision == motion->revision) {
            candidate = merged_sums(*candidate, *motion);
            if (!candidate) {
                sum_overflow = true;
                break;
            }
        } else {
            ++new_slots;
            candidate = sums_of(*motion);
        }
    }
    if (sum_overflow || records_.size() + new_slots > limits_.records) {
        ++faults_;
        post_control_locked(
            {.barrier = next_seq_, .reasons = reason_bit(ControlReason::input_fault), .scope = ControlScope::all});
        return BatchOutcome::overflow;
    }

    bool added_input = false;
    for (const NativeRecord& record : batch) {
        if (const auto* motion = std::get_if<NativeMotionRecord>(&record)) {
            if (!records_.empty() && records_.back().is_motion()) {
                auto& back = std::get<NativeMotionRecord>(records_.back().item);
                if (back.revision == motion->revision) {
                    if (const auto sums = merged_sums(sums_of(back), *motion)) {
                        back.dx = sums->dx;
                        back.dy = sums->dy;
                        back.samples = sums->samples;
                        back.last = motion->last;
                        if (motion->sample) {
                            back.sample = motion->sample;
                        }
                        ++merges_;
                        continue;
                    }
                }
            }
            records_.push_back({.item = *motion, .seq = next_seq_++, .cost = 0});
        } else {
            records_.push_back({.item = std::get<NativeInputRecord>(record), .seq = next_seq_++, .cost = 0});
            added_input = true;
        }
    }
    depth_peak_ = std::max<std::uint64_t>(depth_peak_, records_.size());
    road_stamps::stamp(road_stamps::Hop::queue_pushed);
    if (parked_ && (added_input || wake_on_motion_)) {
        parked_ = false;
        signal_locked();
    }
    return BatchOutcome::accepted;
}

void EngineInputQueue::signal() {
    const std::scoped_lock lock(mutex_);
    signal_locked();
}

std::optional<EngineControl> EngineInputQueue::take_control() {
    const std::scoped_lock lock(mutex_);
    if (!control_posted_) {
        return std::nullopt;
    }
    control_posted_ = false;
    return std::exchange(pending_, std::nullopt);
}

void EngineInputQueue::drain(std::vector<EngineInputRecord>& out) {
    out.clear();
    out.reserve(drain_limit);
    const std::scoped_lock lock(mutex_);
    const std::size_t count = std::min(records_.size(), drain_limit);
    for (std::size_t i = 0; i < count; ++i) {
        EngineInputRecord record = records_.pop_front();
        bytes_queued_ -= record.cost;
        out.push_back(std::move(record));
    }
}

bool EngineInputQueue::try_park(bool motion_may_wait) {
    const std::scoped_lock lock(mutex_);
    if (closed_ || pending_) {
        return false;
    }
    if (!records_.empty()) {
        if (!motion_may_wait) {
            return false;
        }
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (!records_[i].is_motion()) {
                return false;
            }
        }
    }
    parked_ = true;
    wake_on_motion_ = !motion_may_wait;
    return true;
}

void EngineInputQueue::unpark() {
    const std::scoped_lock lock(mutex_);
    parked_ = false;
}

QueueStats EngineInputQueue::take_stats() {
    const std::scoped_lock lock(mutex_);
    const QueueStats stats{depth_peak_, merges_, faults_, cancelled_};
    depth_peak_ = records_.size();
    merges_ = 0;
    faults_ = 0;
    cancelled_ = 0;
    return stats;
}

void EngineInputQueue::close() {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    parked_ = false;
    signal_locked();
}

std::size_t EngineInputQueue::size() const {
    const std::scoped_lock lock(mutex_);
    return records_.size();
}

std::uint64_t EngineInputQueue::bytes_queued() const {
    const std::scoped_lock lock(mutex_);
    return bytes_queued_;
}

std::uint64_t EngineInputQueue::next_seq() const {
    const std::scoped_lock lock(mutex_);
    return next_seq_;
}

bool EngineInputQueue::parked() const {
    const std::scoped_lock lock(mutex_);
    return parked_;
}

bool EngineInputQueue::closed() const {
    const std::scoped_lock lock(mutex_);
    return closed_;
}

std::optional<EngineControl> EngineInputQueue::pending_control() const {
    const std::scoped_lock lock(mutex_);
    return pending_;
}

}  // namespace vokta::runtime_engine::engine_bridge
