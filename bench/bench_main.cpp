// The main of every benchmark program without one of its own: Google Benchmark's, with the exit
// status failing the run when a wait missed its deadline.
#include <benchmark/benchmark.h>

#include "bench/wait_until.hpp"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return vokta::bench::exit_status();
}
