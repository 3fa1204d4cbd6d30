#include "engine/bus_impedance.h"

#include "engine/wide_complex.h"

namespace {

constexpr int32_t groundingTransformer = 8;

bool belowThreshold(ComplexValue v) { return magnitude(v) < static_cast<double>(singularThreshold); }

// One sequence network, given by its impedances and ends, added element by element into an
// admittance matrix. False when the system is singular or a bus number is out of range.
bool formAdmittance(const EngineData& e, const EngineArray<ComplexValue, engineComponentLimit>& impedance,
                    const EngineArray<int32_t, engineComponentLimit>& fromEnd,
                    const EngineArray<int32_t, engineComponentLimit>& toEnd, BusMatrix& result) {
    const int32_t nb = e.busTotal;
    const int32_t nc = e.componentTotal();
    auto isEnd = [nb](int32_t bus) { return bus >= 0 && bus <= nb; };
    SingleStore store;
    BusMatrix admittanceWork{};

    for (int32_t c = 1; c <= nc; ++c) {
        const ComplexValue z = impedance[c];
        if (belowThreshold(z)) {
            if (e.connectionCode[c] == groundingTransformer && c >= e.firstTransformer()) continue;
            return false;
        }
        const Wide y = widen(store.single(store.divide({100, 0}, widen(z))));
        const int32_t p = fromEnd[c];
        const int32_t q = toEnd[c];
        if (!isEnd(p) || !isEnd(q)) return false;
        auto add = [&](int32_t i, int32_t j, Wide v) {
            admittanceWork(i, j) = store.single(widen(admittanceWork(i, j)) + v);
        };
        if (p == 0 && q == 0) continue;
        if (p == 0) {
            add(q, q, y);
        } else if (q == 0) {
            add(p, p, y);
        } else {
            add(p, p, y);
            add(q, q, y);
            add(p, q, -y);
            add(q, p, -y);
        }
        if (store.failed) return false;
    }
    for (int32_t i = 1; i <= nb; ++i)
        for (int32_t j = 1; j <= nb; ++j) result(i, j) = admittanceWork(i, j);
    return true;
}

// Gauss-Jordan inversion in place, pivots taken in order. Entries below the threshold are
// treated as zero and their products skipped, which is what makes sparse networks cheap.
bool invertInPlace(BusMatrix& w, int32_t nb) {
    SingleStore store;
    const double threshold = singularThreshold;
    EngineArray<bool, engineBusLimit> rowLive{};

    for (int32_t k = 1; k <= nb; ++k) {
        if (magnitude(w(k, k)) < threshold) return false;
        w(k, k) = store.single(store.divide({1, 0}, widen(w(k, k))));
        const Wide pivot = widen(w(k, k));

        for (int32_t i = 1; i <= nb; ++i)
            if (i != k && magnitude(w(i, k)) >= threshold) w(i, k) = store.single(widen(w(i, k)) * pivot);

        for (int32_t j = 1; j <= nb; ++j) rowLive[j] = j != k && magnitude(w(k, j)) >= threshold;

        for (int32_t i = 1; i <= nb; ++i) {
            if (i == k || magnitude(w(i, k)) < threshold) continue;
            const Wide factor = widen(w(i, k));
            for (int32_t j = 1; j <= nb; ++j)
                if (rowLive[j]) w(i, j) = store.single(widen(w(i, j)) - factor * widen(w(k, j)));
        }

        for (int32_t j = 1; j <= nb; ++j)
            if (rowLive[j]) w(k, j) = store.single(-(widen(w(k, j)) * pivot));

        if (store.failed) return false;
    }
    return true;
}

}  // namespace

void buildBusImpedances(EngineData& engine, int16_t& singularFlag) {
    singularFlag = 0;
    engine.impedancesBuilt = false;
    const bool built = !engine.intakeRefused &&
                       formAdmittance(engine, engine.zPositive, engine.fromBus, engine.toBus, engine.zBusPositive) &&
                       formAdmittance(engine, engine.zZero, engine.zeroFromBus, engine.zeroToBus, engine.zBusZero) &&
                       invertInPlace(engine.zBusPositive, engine.busTotal) &&
                       invertInPlace(engine.zBusZero, engine.busTotal);
    if (!built) {
        singularFlag = 1;
        return;
    }
    engine.impedancesBuilt = true;
}
