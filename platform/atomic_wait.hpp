#pragma once
// Wake words: a thread sleeps while a 32-bit atomic word still holds the value it last read,
// until a thread that changed the word wakes it or a time-out passes. A wait may also end with
// the word unchanged (a wake meant for another reason), so waiters look again at what they wait
// for and wait again with the value they then read.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vokta::platform {

enum class WordWait : std::uint8_t { Woken, TimedOut };

// Woken at once when `word` no longer holds `seen`, else when a wake reaches this waiter;
// TimedOut when `timeout` passed first. The time-out counts whole milliseconds, rounded up, so a
// wait never ends early; without one, or with one past the longest 32-bit millisecond count,
// the wait has no end but a wake.
WordWait wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t seen,
                      std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

// Wakes one thread waiting on `word`, or all of them. Change the word first: a waiter that has
// not gone to sleep yet sees the new value instead.
void wake_one(std::atomic<std::uint32_t>& word);
void wake_all(std::atomic<std::uint32_t>& word);

}  // namespace vokta::platform
