// Arbitrary bytes as a network: buses, sources, lines and transformers with any indices and
// any impedances (NaN, infinite, negative, zero, huge, tiny). The engine either refuses the
// network with a StudyError or solves every fault; a solved value is always finite.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "study/study.h"

namespace {

using namespace voltaris::study;

// Cases 6 to 9 share the default branch, so about four draws in ten are ordinary values from 0 to
// 2. Once the input bytes run out the provider returns the lower bound, 0, so later draws are NaN.
double anyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return 0.0;
    case 3: return in.ConsumeFloatingPoint<double>();
    case 4: return -in.ConsumeFloatingPointInRange<double>(0.0, 1.0);
    case 5: return in.ConsumeFloatingPointInRange<double>(0.0, 1e-12);
    default: return in.ConsumeFloatingPointInRange<double>(0.0, 2.0);
    }
}

// The real part is drawn before the imaginary one, so a saved input rebuilds the same impedance.
Complex anyImpedance(FuzzedDataProvider& in) {
    const double r = anyDouble(in);
    return {r, anyDouble(in)};
}

std::optional<Complex> maybe(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return std::nullopt;
    return anyImpedance(in);
}

// About one draw in 21 leaves the valid range on purpose: with 5 buses, valid indices are 0 to 4
// and the odd one is groundIndex or 6. With no buses the ordinary path returns 0, which is out of
// range too.
std::size_t anyBus(FuzzedDataProvider& in, std::size_t buses) {
    if (in.ConsumeIntegralInRange<int>(0, 20) == 0) return in.ConsumeBool() ? groundIndex : buses + 1;
    return in.ConsumeIntegralInRange<std::size_t>(0, buses == 0 ? 0 : buses - 1);
}

bool finite(const SequencePhase& v) {
    for (const auto* part : {&v.sequence, &v.phase})
        for (const Complex& c : *part)
            if (!std::isfinite(c.real()) || !std::isfinite(c.imag())) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Network net;
    net.mvaBase = in.ConsumeBool() ? 100.0 : anyDouble(in);
    net.hasZeroSequence = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    const std::size_t buses = in.ConsumeIntegralInRange<std::size_t>(0, 40);
    // Up to 40 numbers are drawn from -3 to 60, so duplicate, zero and negative bus numbers occur.
    for (std::size_t b = 0; b < buses; ++b)
        net.buses.push_back({in.ConsumeIntegralInRange<std::int64_t>(-3, 60), "", in.ConsumeBool() ? 13.8 : anyDouble(in)});
    const std::size_t sources = in.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::size_t s = 0; s < sources; ++s) {
        const Complex z1 = anyImpedance(in);
        net.sources.push_back({"G", anyBus(in, buses), z1, z1, maybe(in)});
    }
    const std::size_t lines = in.ConsumeIntegralInRange<std::size_t>(0, 60);
    // Braced initialisers are evaluated left to right, which keeps the order of the draws fixed.
    for (std::size_t l = 0; l < lines; ++l)
        net.lines.push_back({"L", anyBus(in, buses), anyBus(in, buses), anyImpedance(in), anyImpedance(in), 0.0});
    const std::size_t transformers = in.ConsumeIntegralInRange<std::size_t>(0, 30);
    for (std::size_t t = 0; t < transformers; ++t) {
        Transformer x;
        x.from = anyBus(in, buses);
        x.to = in.ConsumeIntegralInRange<int>(0, 5) == 0 ? groundIndex : anyBus(in, buses);
        x.z1 = anyImpedance(in);
        x.shiftSteps = in.ConsumeIntegralInRange<int>(-13, 13);
        x.z0Series = maybe(in);
        x.z0GroundFrom = maybe(in);
        x.z0GroundTo = maybe(in);
        net.transformers.push_back(x);
    }
    const FaultImpedance impedance{anyImpedance(in), anyImpedance(in)};

    // This runs outside the try block, so an exception from check itself ends the run as a crash.
    const CheckFindings findings = check(net);
    try {
        const Engine engine(net);
        if (!findings.problems.empty()) std::abort();  // check and the engine must agree
        SweepOptions options;
        options.contributions = true;
        options.impedance = impedance;
        // A non-finite fault impedance could make the results non-finite by itself, so it is
        // replaced by the default one. Finite but negative or tiny values go through.
        if (!std::isfinite(impedance.zf.real()) || !std::isfinite(impedance.zf.imag()) ||
            !std::isfinite(impedance.zg.real()) || !std::isfinite(impedance.zg.imag()))
            options.impedance = {};
        const SweepResult r = engine.sweep(options);
        for (const BusFault& f : r.faults)
            if (!finite(f.current)) std::abort();
        for (const Contribution& c : r.contributions)
            if (!finite(c.current)) std::abort();
        // Detailed solves are limited to the first three buses, with each fault kind tried on
        // them.
        for (std::size_t b = 0; b < net.buses.size() && b < 3; ++b) {
            for (FaultKind kind : allFaultKinds) {
                // The inner try keeps a refusal of one fault away from the outer handler, which
                // would abort because problems is empty here.
                try {
                    const FaultDetail d = engine.solveFault(b, kind, options.impedance);
                    for (const auto& v : d.voltages)
                        if (!finite(v)) std::abort();
                    for (const auto& c : d.branches)
                        if (!finite(c.fromEnd) || !finite(c.toEnd)) std::abort();
                } catch (const StudyError&) {
                    // an unfed bus, or a fault impedance that cancels the network's
                }
            }
        }
    } catch (const StudyError&) {
        // A StudyError from the constructor must have been announced by check. One thrown by sweep
        // also lands here and aborts, since problems was empty by then.
        if (findings.problems.empty()) std::abort();
    }
    return 0;
}
