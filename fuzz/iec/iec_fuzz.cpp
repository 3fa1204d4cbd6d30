// Arbitrary bytes as the IEC 60909 network file (best started from tests/data/iec60909_4.json
// as the seed): the reader refuses it with a NetworkFileError, the method with a StudyError,
// or every fault type at every bus is computed and every value given is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iec/method.h"
#include "iec/network_file.h"

namespace {

void requireFinite(const std::optional<double>& v) {
    if (v && !std::isfinite(*v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voltaris::iec;
    IecNetwork net;
    try {
        net = parseNetworkJson(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const NetworkFileError&) {
        return 0;
    }
    if (net.buses.size() > 200 || net.lines.size() + net.transformers.size() + net.transformers3.size() > 400) return 0;
    for (bool minimum : {false, true}) {
        IecOptions options;
        options.minimum = minimum;
        options.contributions = true;
        options.peak = minimum ? PeakMethod::B : PeakMethod::C;
        try {
            const IecResult r = iecSweep(net, options);
            for (const IecFault& f : r.faults) {
                for (const auto* v : {&f.ikssKa, &f.skssMva, &f.kappa, &f.ipKa, &f.ibKa, &f.ikKa, &f.ithKa, &f.earthKa})
                    requireFinite(*v);
            }
            for (const IecContribution& c : r.contributions)
                if (!std::isfinite(c.ikssKa)) std::abort();
        } catch (const voltaris::study::StudyError&) {
        }
    }
    return 0;
}
