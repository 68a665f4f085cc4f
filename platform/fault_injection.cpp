#include "platform/fault_injection.hpp"

#include <array>

namespace vokta::platform {
namespace {

// remaining: 0 = not armed, negative = every call, n = the next n calls.
struct FaultSlot {
    std::atomic<std::int64_t> remaining{0};
    std::atomic<int> code{0};
    std::atomic<std::int64_t> hits{0};
};

std::array<FaultSlot, fault_op_count>& slots() {
    static std::array<FaultSlot, fault_op_count> all_slots;
    return all_slots;
}

FaultSlot& slot(FaultOp op) { return slots()[static_cast<std::size_t>(op)]; }

}  // namespace

ScopedFault::ScopedFault(FaultOp op, int error_code, std::int64_t times)
    : op_(op),
      saved_remaining_(slot(op).remaining.load(std::memory_order_acquire)),
      saved_code_(slot(op).code.load(std::memory_order_relaxed)),
      saved_hits_(slot(op).hits.load(std::memory_order_relaxed)) {
    FaultSlot& s = slot(op);
    s.code.store(error_code, std::memory_order_relaxed);
    s.hits.store(0, std::memory_order_relaxed);
    s.remaining.store(times < 0 ? all : times, std::memory_order_release);
    detail::armed_faults.fetch_add(1, std::memory_order_release);
}

ScopedFault::~ScopedFault() {
    FaultSlot& s = slot(op_);
    s.remaining.store(0, std::memory_order_release);
    s.code.store(saved_code_, std::memory_order_relaxed);
    s.hits.store(saved_hits_, std::memory_order_relaxed);
    s.remaining.store(saved_remaining_, std::memory_order_release);
    detail::armed_faults.fetch_sub(1, std::memory_order_release);
}

std::int64_t ScopedFault::hits() const { return slot(op_).hits.load(std::memory_order_acquire); }

std::optional<int> detail::take_fault_slow(FaultOp op) {
    FaultSlot& s = slot(op);
    std::int64_t left = s.remaining.load(std::memory_order_acquire);
    while (left != 0) {
        if (left < 0 || s.remaining.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
            s.hits.fetch_add(1, std::memory_order_acq_rel);
            return s.code.load(std::memory_order_relaxed);
        }
    }
    return std::nullopt;
}

}  // namespace vokta::platform
