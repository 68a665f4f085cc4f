#pragma once
// How many samples a benchmark takes: its full count, or VOKTA_BENCH_SAMPLES when that is set, as
// the smoke run sets it to keep every benchmark building and running in a few iterations.
#include <cstdlib>

namespace vokta::bench {

inline int sample_count(int full) {
    const char* text = std::getenv("VOKTA_BENCH_SAMPLES");
    const int wanted = text ? std::atoi(text) : 0;
    return wanted > 0 ? wanted : full;
}

}  // namespace vokta::bench
