#pragma once
// Counts the heap allocations of a benchmark program by replacing the global operator new and
// delete: include it from the program's one source file, never from two of one program.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vokta::bench {

inline std::atomic<std::uint64_t> allocations{0};

}  // namespace vokta::bench

// The replacement pair below hands out malloc blocks; GCC cannot see that new and delete match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    vokta::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
