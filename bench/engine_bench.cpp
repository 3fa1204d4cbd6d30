// The engine on the largest system it takes (30 buses, 50 components): a whole base
// analysis (intake, validation, both bus impedance matrices), and one fault of each type.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace {

struct BenchSystem {
    std::array<float, 8> classKv{13.8f, 138.0f, 0, 0, 0, 0, 0, 0};
    std::vector<int16_t> busClasses;
    std::vector<int16_t> codes;
    std::vector<int16_t> from, to;
    std::vector<ComplexValue> z0, z1, g1, g2;
    int16_t generators = 0, lines = 0, transformers = 0;

    void add(int16_t a, int16_t b, ComplexValue positive, ComplexValue zero, ComplexValue ground = {}) {
        from.push_back(a);
        to.push_back(b);
        z1.push_back(positive);
        z0.push_back(zero);
        g1.push_back(ground);
        g2.push_back({});
    }
};

// Buses 1-20 at 138 kV in a meshed ring, buses 21-30 at 13.8 kV behind wye-delta
// transformers, generators on both sides, a grounding transformer on the low side.
BenchSystem largestSystem() {
    BenchSystem s;
    for (int b = 1; b <= 30; ++b) s.busClasses.push_back(b <= 20 ? 2 : 1);
    for (int16_t bus : {1, 6, 11, 16, 21}) {
        s.add(0, bus, {0.3f, 15}, {0, 6}, {0, 1});
        ++s.generators;
    }
    auto line = [&](int a, int b) {
        const float x = 4.0f + 0.3f * static_cast<float>(s.lines % 7);
        s.add(static_cast<int16_t>(a), static_cast<int16_t>(b), {0.5f, x}, {1.5f, 3 * x});
        ++s.lines;
    };
    for (int b = 1; b <= 20; ++b) line(b, b % 20 + 1);
    line(1, 11);
    line(5, 15);
    line(3, 17);
    for (int b = 21; b <= 29; ++b) line(b, b + 1);
    auto transformer = [&](int a, int b, int16_t code, ComplexValue z) {
        s.add(static_cast<int16_t>(a), static_cast<int16_t>(b), z, z, {0, 0.5f});
        s.codes.push_back(code);
        ++s.transformers;
    };
    transformer(2, 22, 4, {0.2f, 8});
    transformer(8, 25, 6, {0.2f, 9});
    transformer(28, 13, 5, {0.2f, 10});
    transformer(18, 30, 4, {0.2f, 7});
    transformer(27, 0, 8, {0, 0});
    s.z0.back() = {0, 12};
    transformer(2, 12, 2, {0.1f, 6});
    transformer(4, 14, 2, {0.1f, 6});
    transformer(6, 16, 7, {0.1f, 7});
    transformer(7, 19, 3, {0.1f, 7});
    transformer(9, 20, 1, {0.1f, 8});
    transformer(10, 3, 2, {0.1f, 8});
    transformer(12, 18, 7, {0.1f, 9});
    transformer(14, 5, 3, {0.1f, 9});
    return s;
}

bool runBase(EngineData& engine, const BenchSystem& s) {
    loadSystemData(engine, 30, s.generators, s.lines, s.transformers, 100.0f, s.classKv, s.busClasses, s.codes);
    loadComponentData(engine, s.from, s.to, s.z0, s.z1, s.g1, s.g2);
    int16_t code = 0, a = 0, b = 0, singular = 0;
    validateNetwork(engine, code, a, b);
    if (code != 0) return false;
    buildBusImpedances(engine, singular);
    return singular == 0;
}

void baseAnalysis(benchmark::State& state) {
    const BenchSystem system = largestSystem();
    EngineData engine;
    for (auto _ : state) {
        const bool ok = runBase(engine, system);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(engine.zBusZero(30, 30));
        if (!ok) state.SkipWithError("the benchmark system was refused");
    }
}
BENCHMARK(baseAnalysis);

void computeOneFault(benchmark::State& state) {
    const BenchSystem system = largestSystem();
    EngineData engine;
    if (!runBase(engine, system)) {
        state.SkipWithError("the benchmark system was refused");
        return;
    }
    const auto type = static_cast<int16_t>(state.range(0));
    FaultResults results;
    int16_t bus = 1;
    for (auto _ : state) {
        computeFault(engine, bus, type, results);
        benchmark::DoNotOptimize(results.faultCurrents[1]);
        if (results.errorFlag != 0) state.SkipWithError("fault computation failed");
        bus = static_cast<int16_t>(bus % 30 + 1);
    }
}
BENCHMARK(computeOneFault)->ArgName("type")->DenseRange(1, 4);

}  // namespace

BENCHMARK_MAIN();
