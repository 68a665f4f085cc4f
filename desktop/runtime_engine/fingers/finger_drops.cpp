#include "desktop/runtime_engine/fingers/finger_drops.hpp"

#include <atomic>

namespace vokta::runtime_engine::fingers {
namespace {

std::atomic<std::uint64_t> drops{0};

}  // namespace

std::uint64_t finger_drops() { return drops.load(std::memory_order_relaxed); }

void reset_finger_drops() { drops.store(0, std::memory_order_relaxed); }

void count_finger_drop() { drops.fetch_add(1, std::memory_order_relaxed); }

}  // namespace vokta::runtime_engine::fingers
