// The example network of IEC TR 60909-4 (380/110/30/10 kV, nodes 1..8), written from the
// report's data as tests/data/iec60909_4.json.
//
// Where the expected values come from:
// - Correction factors: the report's calculation of the impedances of the network elements
//   (KT of T3/T4 per winding pair, KT of T5/T6, KS of S1, KSO of S2, KG of G3), quoted with
//   six digits there; also recomputed here by hand from the nameplate data.
// - Ik'' max three-phase at nodes 1..8, ip (method C) and Ib: the report's table of results
//   for three-phase short circuits; line-to-earth Ik''k1 at nodes 1..5: its table for
//   line-to-earth short circuits. The same figures are quoted in the test suite of an open
//   Python tool (whose own line-to-earth calculation of this network is marked unfinished
//   there and whose model of T5/T6 differs from the report's two-winding data).
// - Zero sequence of T3/T4: the report gives X(0) = 2.1 X(AB) and R(0) = R(AB) seen from the
//   earthed star through the delta winding; the file writes that as the pair from the earthed
//   winding to the delta (ac for T3, earthed at HV; bc for T4, earthed at MV), 6.299627 % and
//   0.037143 % on 50 MVA. The 110 kV star points of T2, T5 and T6 have no earthing in the
//   model: with that the published line-to-earth currents are reproduced to 1e-5.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "iec/method.h"
#include "iec/network_file.h"

namespace voltaris::iec {
namespace {

IecNetwork example() { return readNetworkFile(VOLTARIS_SOURCE_DIR "/tests/data/iec60909_4.json"); }

TEST(Tr609094, CorrectionFactorsAreThePublishedOnes) {
    const IecResult r = iecSweep(example(), {});
    std::map<std::string, double> got;
    for (const CorrectionFactor& f : r.factors) got[f.element + " " + f.factor] = f.value;
    const std::map<std::string, double> published{
        {"T3 KTAB", 0.928072}, {"T3 KTAC", 0.985856}, {"T3 KTBC", 1.002890},
        {"T4 KTAB", 0.928072}, {"T4 KTAC", 0.985856}, {"T4 KTBC", 1.002890},
        {"T5 KT", 0.974870},   {"T6 KT", 0.974870},   {"S1 KS", 0.995975},
        {"S2 KSO", 0.876832},  {"G3 KG", 0.988320}};
    for (const auto& [name, value] : published) {
        ASSERT_TRUE(got.count(name)) << name;
        EXPECT_NEAR(got[name], value, 1e-5) << name;
    }
}

struct Published {
    std::int64_t node;
    double ikss3, ip3c, ib3;
    double ikss1;   // 0: not published
};
// kA; the report's tables of results (three-phase Ik'', ip by method C, Ib; line-to-earth Ik''1).
const Published published[] = {
    {1, 40.6447, 100.5677, 40.645, 24.6526}, {2, 31.7831, 80.6079, 31.570, 15.9722},
    {3, 19.6730, 45.8111, 19.388, 10.4106},  {4, 16.2277, 36.8427, 16.017, 9.0498},
    {5, 33.1894, 83.4033, 32.795, 17.0452},  {6, 37.5629, 98.1434, 34.028, 0.0},
    {7, 25.5895, 51.6899, 23.212, 0.0},      {8, 13.5778, 36.9227, 13.578, 0.0},
};

const IecFault& find(const IecResult& r, std::int64_t bus, study::FaultKind kind) {
    for (const IecFault& f : r.faults)
        if (f.bus == bus && f.kind == kind) return f;
    throw std::runtime_error("no result");
}

TEST(Tr609094, InitialCurrentsMatchTheReport) {
    const IecResult r = iecSweep(example(), {});
    for (const Published& p : published) {
        const IecFault& f3 = find(r, p.node, study::FaultKind::ThreePhase);
        ASSERT_TRUE(f3.ikssKa) << p.node;
        EXPECT_NEAR(*f3.ikssKa / p.ikss3, 1.0, 1e-3) << "three-phase, node " << p.node;
        EXPECT_NEAR(*f3.skssMva, std::sqrt(3.0) * f3.unKv * *f3.ikssKa, 1e-9);
        if (p.ikss1 > 0) {
            const IecFault& f1 = find(r, p.node, study::FaultKind::SingleLineToGround);
            ASSERT_TRUE(f1.ikssKa) << p.node;
            EXPECT_NEAR(*f1.ikssKa / p.ikss1, 1.0, 1e-3) << "line-to-earth, node " << p.node;
        }
    }
}

TEST(Tr609094, PeakByMethodCMatchesTheReport) {
    const IecResult r = iecSweep(example(), {});
    for (const Published& p : published) {
        const IecFault& f3 = find(r, p.node, study::FaultKind::ThreePhase);
        ASSERT_TRUE(f3.ipKa) << p.node;
        EXPECT_NEAR(*f3.ipKa / p.ip3c, 1.0, 1e-3) << "ip, node " << p.node;
    }
}

TEST(Tr609094, BreakingCurrentMatchesTheReport) {
    const IecResult r = iecSweep(example(), {});
    for (const Published& p : published) {
        const IecFault& f3 = find(r, p.node, study::FaultKind::ThreePhase);
        ASSERT_TRUE(f3.ibKa) << p.node;
        EXPECT_NEAR(*f3.ibKa / p.ib3, 1.0, 2e-3) << "Ib, node " << p.node;
    }
}

}  // namespace
}  // namespace voltaris::iec
