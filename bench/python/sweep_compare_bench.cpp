// The C++ side of the Python module's timing: the command line's sweep (read, factorize,
// all buses and fault types, the table) of one case file, named by VOLTARIS_BENCH_CASE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "cli/sweep_command.h"

namespace {

void BM_CommandLineSweep(benchmark::State& state) {
    const char* path = std::getenv("VOLTARIS_BENCH_CASE");
    if (!path) {
        state.SkipWithError("set VOLTARIS_BENCH_CASE to a case file");
        return;
    }
    voltaris::cli::SweepRequest request;
    request.input.path = path;
    for (auto _ : state) {
        auto tables = voltaris::cli::computeSweep(request, false);
        benchmark::DoNotOptimize(tables.faults.rows.data());
    }
}
BENCHMARK(BM_CommandLineSweep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
