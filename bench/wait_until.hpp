#pragma once
// How a benchmark waits for what another thread or process brings about: for that one thing, up
// to a deadline. One that does not come ends the benchmark with a sentence naming it, and the
// program's exit status says so (bench_main.cpp), so that a smoke run fails instead of hanging
// or passing on a benchmark that measured nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "testing/eventually.hpp"

namespace vokta::bench {

// How long a benchmark gives a thing that normally comes within milliseconds: long enough for a
// machine with every core loaded, short enough for a smoke run's time limit.
inline constexpr std::chrono::milliseconds arrival_wait{10'000};

// Set once a deadline was missed in this program.
inline std::atomic<bool> deadline_missed{false};

// Ends the benchmark with `what`, a sentence naming what did not come, and the time it was
// given; the caller leaves its loop next.
inline void missed_deadline(benchmark::State& state, std::string_view what, std::chrono::milliseconds within) {
    const auto ms = within.count();
    const bool whole_seconds = ms % 1000 == 0;
    std::string sentence(what);
    sentence.append(" within ").append(std::to_string(whole_seconds ? ms / 1000 : ms));
    sentence.append(whole_seconds ? " s" : " ms");
    state.SkipWithError(sentence.c_str());
    deadline_missed.store(true);
}

// The end of a wait that acts while it waits (offers moves, pumps sockets).
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds within)
        : within_(within), at_(std::chrono::steady_clock::now() + within) {}
    [[nodiscard]] bool passed() const { return std::chrono::steady_clock::now() >= at_; }
    [[nodiscard]] std::chrono::milliseconds within() const { return within_; }

private:
    std::chrono::milliseconds within_;
    std::chrono::steady_clock::time_point at_;
};

// True once `done` holds, looking again every `poll` (yielding instead when it is zero, for a
// wait that is itself measured); false after missed_deadline(state, what, within).
template <class Done>
[[nodiscard]] bool wait_until(benchmark::State& state, std::chrono::milliseconds within, std::string_view what,
                              Done&& done, std::chrono::microseconds poll = std::chrono::microseconds(100)) {
    if (testing::eventually(std::forward<Done>(done), within, poll)) {
        return true;
    }
    missed_deadline(state, what, within);
    return false;
}

// What main returns: 1 once a deadline was missed.
inline int exit_status() {
    if (!deadline_missed.load()) return 0;
    std::fputs("a benchmark's wait missed its deadline: its ERROR OCCURRED line names what did not come\n", stderr);
    return 1;
}

}  // namespace vokta::bench
