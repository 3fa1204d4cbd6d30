#include "engine/fault_computation.h"

#include <algorithm>
#include <cstdlib>

#include "engine/wide_complex.h"

namespace {

constexpr int32_t threePhase = 1;
constexpr int32_t lineToLine = 2;
constexpr int32_t doubleLineToGround = 3;
constexpr int32_t singleLineToGround = 4;

// 2·30 + 1: the negative-sequence buses, the junction node and the zero-sequence buses.
using CombinedMatrix = EngineMatrix<2 * engineBusLimit + 1>;

struct FaultWork {
    const EngineData& e;
    int32_t nb;
    int32_t nc;
    int32_t k;
    int32_t type;
    BusPhaseShifts& shift;
    BusSets& v;
    ComponentSets& current;
    SequencePhaseSet& fault;
    SingleStore store{};
    CombinedMatrix combinedMatrix{};

    Wide z1(int32_t i, int32_t j) const { return widen(e.zBusPositive(i, j)); }
    Wide z0(int32_t i, int32_t j) const { return widen(e.zBusZero(i, j)); }
    Wide quotient(Wide a, Wide b) { return store.divide(a, b); }
    ComplexValue single(Wide x) { return store.single(x); }
    void setVoltage(int32_t bus, int32_t sequence, Wide x) { v[bus][sequence] = single(x); }
};

constexpr Wide one{1, 0};

void clearOutputs(FaultWork& w) {
    w.fault.fill({});
    for (int32_t b = 1; b <= w.nb; ++b) {
        w.v[b].fill({});
        w.shift[b] = 0;
    }
    for (int32_t c = 1; c <= w.nc; ++c) w.current[c].fill({});
}

// Every bus number the computation will use as an index, checked once up front.
bool baseUsable(const EngineData& e, int32_t nb, int32_t nc, int32_t k) {
    if (e.intakeRefused || !e.networkValidated || !e.impedancesBuilt) return false;
    if (e.busTotal != nb || e.componentTotal() != nc) return false;
    if (k < 1 || k > nb) return false;
    auto isEnd = [nb](int32_t bus) { return bus >= 0 && bus <= nb; };
    for (int32_t c = 1; c <= nc; ++c)
        if (!isEnd(e.fromBus[c]) || !isEnd(e.toBus[c]) || !isEnd(e.zeroFromBus[c]) || !isEnd(e.zeroToBus[c]))
            return false;
    return true;
}

void threePhaseVoltages(FaultWork& w) {
    const Wide zkk = w.z1(w.k, w.k);
    for (int32_t b = 1; b <= w.nb; ++b)
        w.setVoltage(b, positiveSequence, b == w.k ? Wide{} : one - w.quotient(w.z1(b, w.k), zkk));
}

void lineToLineVoltages(FaultWork& w) {
    const Wide d = widen(w.single(2.0 * w.z1(w.k, w.k)));
    for (int32_t b = 1; b <= w.nb; ++b) {
        const Wide t = widen(w.single(w.quotient(w.z1(b, w.k), d)));
        w.setVoltage(b, positiveSequence, one - t);
        w.setVoltage(b, negativeSequence, t);
    }
}

// The negative- and zero-sequence networks side by side (indices 1..NB and NB+1..2·NB),
// joined at the faulted bus by a zero-impedance link.
void doubleLineToGroundVoltages(FaultWork& w) {
    const int32_t nb = w.nb;
    const int32_t k = w.k;
    CombinedMatrix& m = w.combinedMatrix;
    const Wide s = widen(w.single(w.z1(k, k) + w.z0(k, k)));
    // The difference of the two columns k (rows likewise): Z1 above, -Z0 below.
    auto columnDifference = [&](int32_t i) { return i <= nb ? w.z1(i, k) : -w.z0(i - nb, k); };
    auto rowDifference = [&](int32_t j) { return j <= nb ? w.z1(k, j) : -w.z0(k, j - nb); };
    auto unlinked = [&](int32_t i, int32_t j) {
        if (i <= nb && j <= nb) return w.z1(i, j);
        if (i > nb && j > nb) return w.z0(i - nb, j - nb);
        return Wide{};
    };
    for (int32_t i = 1; i <= 2 * nb; ++i)
        for (int32_t j = 1; j <= 2 * nb; ++j) {
            const Wide product = columnDifference(i) * rowDifference(j);
            m(i, j) = w.single(unlinked(i, j) - w.quotient(product, s));
        }
    const Wide s1 = widen(w.single(w.z1(k, k) + widen(m(k, k))));
    for (int32_t b = 1; b <= nb; ++b) {
        w.setVoltage(b, positiveSequence, one - w.quotient(w.z1(b, k), s1));
        w.setVoltage(b, negativeSequence, w.quotient(widen(m(b, k)), s1));
        w.setVoltage(b, zeroSequence, w.quotient(widen(m(nb + b, k)), s1));
    }
}

// The negative-sequence network (1..NB) with its reference raised to the junction node
// (NB+1), beside the zero-sequence network (NB+2..2·NB+1), the junction tied to zero-network
// bus k: the two networks in series, as a single-line-to-ground fault connects them.
void singleLineToGroundVoltages(FaultWork& w) {
    const int32_t nb = w.nb;
    const int32_t k = w.k;
    const int32_t junctionNode = nb + 1;
    const int32_t size = 2 * nb + 1;
    CombinedMatrix& r = w.combinedMatrix;

    for (int32_t i = 1; i <= size; ++i)
        for (int32_t j = 1; j <= size; ++j) {
            Wide x{};
            if (i <= junctionNode && j <= junctionNode) x = one;
            else if (i <= junctionNode) x = -w.z0(k, j - junctionNode);
            else if (j <= junctionNode) x = -w.z0(i - junctionNode, k);
            else x = w.z0(i - junctionNode, k) * w.z0(k, j - junctionNode);
            r(i, j) = w.single(x);
        }

    const Wide s = widen(w.single(w.z0(k, k) + one));
    for (int32_t i = 1; i <= size; ++i)
        for (int32_t j = 1; j <= size; ++j) {
            const Wide scaled = w.quotient(widen(r(i, j)), s);
            Wide x{};
            if (i <= nb && j <= nb) x = (w.z1(i, j) + one) - scaled;
            else if ((i == junctionNode || j == junctionNode) && i <= junctionNode && j <= junctionNode)
                x = one - scaled;
            else if (i > junctionNode && j > junctionNode) x = w.z0(i - junctionNode, j - junctionNode) - scaled;
            else x = -scaled;
            r(i, j) = w.single(x);
        }

    // Take the 1 per unit out again: a branch of -1 per unit from the junction to the reference.
    const Wide s2 = widen(w.single(one - widen(r(junctionNode, junctionNode))));
    EngineArray<ComplexValue, 2 * engineBusLimit + 1> column{};
    EngineArray<ComplexValue, 2 * engineBusLimit + 1> row{};
    for (int32_t i = 1; i <= size; ++i) {
        column[i] = r(i, junctionNode);
        row[i] = r(junctionNode, i);
    }
    for (int32_t i = 1; i <= size; ++i)
        for (int32_t j = 1; j <= size; ++j)
            r(i, j) = w.single(widen(r(i, j)) + w.quotient(widen(column[i]) * widen(row[j]), s2));

    const Wide s3 = widen(w.single(w.z1(k, k) + widen(r(k, k))));
    const Wide junctionVoltage = widen(w.single(w.quotient(widen(r(junctionNode, k)), s3)));
    for (int32_t b = 1; b <= nb; ++b) {
        w.setVoltage(b, positiveSequence, one - w.quotient(w.z1(b, k), s3));
        w.setVoltage(b, negativeSequence, junctionVoltage - w.quotient(widen(r(b, k)), s3));
        w.setVoltage(b, zeroSequence, -w.quotient(widen(r(junctionNode + b, k)), s3));
    }
}

// Branch currents of one sequence from the bus voltages, and the fault current as the sum
// of the currents flowing into the faulted bus.
void sequenceCurrents(FaultWork& w, int32_t sequence, const EngineArray<int32_t, engineComponentLimit>& fromEnd,
                      const EngineArray<int32_t, engineComponentLimit>& toEnd,
                      const EngineArray<ComplexValue, engineComponentLimit>& impedance) {
    auto voltage = [&](int32_t bus) { return widen(w.v[bus][sequence]); };
    for (int32_t c = 1; c <= w.nc; ++c) {
        const ComplexValue z = impedance[c];
        const int32_t p = fromEnd[c];
        const int32_t q = toEnd[c];
        Wide i{};
        if (isExactZero(z)) {
            i = {};
        } else if (p != 0 && q != 0) {
            i = w.quotient(100.0 * (voltage(p) - voltage(q)), widen(z));
        } else if (p == 0 && q != 0) {
            // Only the positive sequence has a source: the generator's internal 1.0 per unit.
            i = sequence == positiveSequence ? w.quotient(100.0 * (one - voltage(q)), widen(z))
                                             : -w.quotient(100.0 * voltage(q), widen(z));
        } else if (p != 0 && q == 0 && sequence == zeroSequence) {
            i = w.quotient(100.0 * voltage(p), widen(z));
        }
        w.current[c][sequence] = w.single(i);
    }
    ComplexValue& total = w.fault[sequence];
    for (int32_t c = 1; c <= w.nc; ++c) {
        if (fromEnd[c] == w.k) total = w.single(widen(total) - widen(w.current[c][sequence]));
        if (toEnd[c] == w.k) total = w.single(widen(total) + widen(w.current[c][sequence]));
    }
}

Wide power(Wide a, int32_t n, SingleStore& store) {
    Wide result = one;
    for (int32_t i = 0; i < std::abs(n); ++i) result = result * a;
    return n < 0 ? store.divide(one, result) : result;
}

// Into each bus's own frame: positive sequence by shiftFactor^n, negative by its conjugate^n.
void rotateIntoBusFrames(FaultWork& w) {
    const Wide a = widen(shiftFactor);
    auto rotate = [&](SequencePhaseSet& set, int32_t n) {
        if (!isExactZero(set[positiveSequence]))
            set[positiveSequence] = w.single(widen(set[positiveSequence]) * power(a, n, w.store));
        if (w.type != threePhase && !isExactZero(set[negativeSequence]))
            set[negativeSequence] = w.single(widen(set[negativeSequence]) * power(conjugate(a), n, w.store));
    };
    for (int32_t b = 1; b <= w.nb; ++b)
        if (w.shift[b] != 0) rotate(w.v[b], w.shift[b]);
    for (int32_t c = 1; c <= w.nc; ++c) {
        const int32_t from = w.e.fromBus[c];
        const int32_t to = w.e.toBus[c];
        if (to == 0) continue;
        const int32_t frame = from != 0 ? from : to;
        if (w.shift[frame] != 0) rotate(w.current[c], w.shift[frame]);
    }
}

}  // namespace

void computeFault(const EngineData& engine, int16_t faultBus, int16_t faultType, BusPhaseShifts& busPhaseShift,
                  BusSets& busVoltages, ComponentSets& branchCurrents, SequencePhaseSet& faultCurrents,
                  int16_t& errorFlag) {
    errorFlag = 0;
    const int32_t nb = std::clamp<int32_t>(engine.busTotal, 0, engineBusLimit);
    const int32_t nc = std::clamp<int32_t>(engine.componentTotal(), 0, engineComponentLimit);
    const int32_t type = (faultType == lineToLine || faultType == doubleLineToGround ||
                          faultType == singleLineToGround) ? faultType : threePhase;
    FaultWork w{engine, nb, nc, faultBus, type, busPhaseShift, busVoltages, branchCurrents, faultCurrents};
    clearOutputs(w);
    if (!baseUsable(engine, nb, nc, faultBus)) {
        errorFlag = 1;
        return;
    }

    for (int32_t b = 1; b <= nb; ++b)
        busPhaseShift[b] = static_cast<int16_t>(
            std::clamp<int32_t>(engine.busPhaseStep[b] - engine.busPhaseStep[w.k], INT16_MIN, INT16_MAX));

    switch (type) {
    case lineToLine: lineToLineVoltages(w); break;
    case doubleLineToGround: doubleLineToGroundVoltages(w); break;
    case singleLineToGround: singleLineToGroundVoltages(w); break;
    default: threePhaseVoltages(w); break;
    }

    sequenceCurrents(w, positiveSequence, engine.fromBus, engine.toBus, engine.zPositive);
    if (type != threePhase) sequenceCurrents(w, negativeSequence, engine.fromBus, engine.toBus, engine.zPositive);
    if (type == doubleLineToGround || type == singleLineToGround)
        sequenceCurrents(w, zeroSequence, engine.zeroFromBus, engine.zeroToBus, engine.zZero);

    // Only grounded-wye pairs and grounding transformers show a zero-sequence current of
    // their own; the others' share already went into the fault current.
    for (int32_t c = engine.firstTransformer(); c <= nc; ++c) {
        const int32_t code = engine.connectionCode[c];
        if (code != 2 && code != 8) branchCurrents[c][zeroSequence] = {};
    }

    rotateIntoBusFrames(w);

    if (w.store.failed) {
        clearOutputs(w);
        errorFlag = 1;
    }
}

void computeFault(const EngineData& engine, int16_t faultBus, int16_t faultType, FaultResults& results) {
    computeFault(engine, faultBus, faultType, results.busPhaseShift, results.busVoltages, results.branchCurrents,
                 results.faultCurrents, results.errorFlag);
}
