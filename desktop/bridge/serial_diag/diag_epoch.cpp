#include "desktop/bridge/serial_diag/diag_epoch.hpp"

#include <atomic>

namespace vokta::serial_diag {

namespace {

std::atomic<std::uint64_t>& epoch_counter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

}  // namespace

std::uint64_t diagnostics_epoch() { return epoch_counter().load(std::memory_order_acquire); }

std::uint64_t bump_diagnostics_epoch() { return epoch_counter().fetch_add(1, std::memory_order_acq_rel) + 1; }

}  // namespace vokta::serial_diag
