// The inverse subset on generated networks against full columns from an independent
// sparse solver (KLU), and the generator's promises.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <suitesparse/klu.h>

#include "study/network_generator.h"
#include "study/study.h"

namespace {

using namespace voltaris::study;

// Y of one sequence over the buses in mask, solved by KLU one column at a time.
class KluSolver {
public:
    KluSolver(const Network& net, bool zeroSequence, const std::vector<bool>& mask) : at_(net.buses.size(), -1) {
        for (std::size_t b = 0; b < mask.size(); ++b)
            if (mask[b]) at_[b] = n_++;
        std::vector<std::map<int, Complex>> columns(static_cast<std::size_t>(n_));
        auto add = [&](std::size_t i, std::size_t j, Complex v) {
            if (at_[i] >= 0 && at_[j] >= 0) columns[static_cast<std::size_t>(at_[j])][at_[i]] += v;
        };
        auto series = [&](std::size_t f, std::size_t t, Complex z) {
            add(f, f, 1.0 / z);
            add(t, t, 1.0 / z);
            add(f, t, -1.0 / z);
            add(t, f, -1.0 / z);
        };
        for (const auto& s : net.sources) {
            if (!zeroSequence) add(s.bus, s.bus, 1.0 / s.z1);
            else if (s.z0) add(s.bus, s.bus, 1.0 / *s.z0);
        }
        for (const auto& l : net.lines) series(l.from, l.to, zeroSequence ? l.z0 : l.z1);
        for (const auto& t : net.transformers) {
            if (!zeroSequence) {
                if (t.to != groundIndex) series(t.from, t.to, t.z1);
                else if (t.z1 != Complex{}) add(t.from, t.from, 1.0 / t.z1);
                continue;
            }
            if (t.z0Series) series(t.from, t.to, *t.z0Series);
            if (t.z0GroundFrom) add(t.from, t.from, 1.0 / *t.z0GroundFrom);
            if (t.z0GroundTo) add(t.to, t.to, 1.0 / *t.z0GroundTo);
        }
        ap_.push_back(0);
        for (const auto& c : columns) {
            for (const auto& [row, v] : c) {
                ai_.push_back(row);
                ax_.push_back(v.real());
                ax_.push_back(v.imag());
            }
            ap_.push_back(static_cast<int>(ai_.size()));
        }
        klu_defaults(&common_);
        symbolic_ = klu_analyze(n_, ap_.data(), ai_.data(), &common_);
        numeric_ = klu_z_factor(ap_.data(), ai_.data(), ax_.data(), symbolic_, &common_);
    }
    ~KluSolver() {
        klu_z_free_numeric(&numeric_, &common_);
        klu_free_symbolic(&symbolic_, &common_);
    }
    KluSolver(const KluSolver&) = delete;
    KluSolver& operator=(const KluSolver&) = delete;
    bool ok() const { return numeric_ != nullptr; }

    // Column k of Y^-1, indexed by bus (0 outside the mask).
    std::vector<Complex> column(std::size_t k) {
        std::vector<double> rhs(2 * static_cast<std::size_t>(n_), 0.0);
        rhs[2 * static_cast<std::size_t>(at_[k])] = 1.0;
        klu_z_solve(symbolic_, numeric_, n_, 1, rhs.data(), &common_);
        std::vector<Complex> out(at_.size());
        for (std::size_t b = 0; b < at_.size(); ++b)
            if (at_[b] >= 0) {
                const std::size_t p = 2 * static_cast<std::size_t>(at_[b]);
                out[b] = {rhs[p], rhs[p + 1]};
            }
        return out;
    }

private:
    std::vector<int> at_;
    int n_ = 0;
    std::vector<int> ap_, ai_;
    std::vector<double> ax_;
    klu_common common_{};
    klu_symbolic* symbolic_ = nullptr;
    klu_numeric* numeric_ = nullptr;
};

TEST(InverseSubset, EveryDiagonalAndAdjacentEntryAgreesWithKluColumns) {
    for (std::uint64_t seed : {1u, 2u}) {
        const Network net = generateNetwork({2000, seed, 0.04});
        const Engine engine(net);
        ASSERT_TRUE(engine.unfedBuses().empty());
        std::vector<bool> all(net.buses.size(), true), grounded(net.buses.size(), true);
        for (std::size_t b : engine.noZeroSequencePath()) grounded[b] = false;
        for (Sequence s : {Sequence::Positive, Sequence::Zero}) {
            // Buses coupled in this sequence: by lines, and by transformers that pass it.
            std::vector<std::set<std::size_t>> neighbours(net.buses.size());
            for (const auto& l : net.lines) {
                neighbours[l.from].insert(l.to);
                neighbours[l.to].insert(l.from);
            }
            for (const auto& t : net.transformers)
                if (t.to != groundIndex && (s == Sequence::Positive || t.z0Series)) {
                    neighbours[t.from].insert(t.to);
                    neighbours[t.to].insert(t.from);
                }
            const auto& mask = s == Sequence::Positive ? all : grounded;
            KluSolver klu(net, s == Sequence::Zero, mask);
            ASSERT_TRUE(klu.ok());
            std::size_t checked = 0;
            for (std::size_t k = 0; k < net.buses.size(); ++k) {
                if (!mask[k]) {
                    EXPECT_FALSE(engine.zbus(s, k, k));
                    continue;
                }
                const std::vector<Complex> column = klu.column(k);
                const double scale = std::abs(column[k]);
                const auto zkk = engine.zbus(s, k, k);
                ASSERT_TRUE(zkk);
                EXPECT_LE(std::abs(*zkk - column[k]), 1e-10 * scale) << "bus " << k;
                for (std::size_t i : neighbours[k]) {
                    if (!mask[i]) continue;
                    const auto zik = engine.zbus(s, i, k);
                    ASSERT_TRUE(zik) << "pair " << i << ", " << k;
                    EXPECT_LE(std::abs(*zik - column[i]), 1e-10 * std::max(std::abs(column[i]), scale));
                    ++checked;
                }
            }
            EXPECT_GT(checked, net.buses.size());
            if (HasFailure()) return;
        }
    }
}

// On a large network: the contributions at every faulted bus add up to its fault current,
// and a detailed solution of sampled faults gives the same branch currents.
TEST(InverseSubset, ContributionsAddUpOnAGeneratedNetwork) {
    const Network net = generateNetwork({2000, 5, 0.04});
    const Engine engine(net);
    SweepOptions options;
    options.contributions = true;
    options.impedance = {Complex{0.001, 0.01}, Complex{0.02, 0}};
    const SweepResult r = engine.sweep(options);
    ASSERT_EQ(r.faults.size(), 4 * net.buses.size());
    std::size_t c = 0;
    for (const BusFault& f : r.faults) {
        std::array<Complex, 3> sum{};
        double scale = std::abs(f.current.sequence[0]);
        for (; c < r.contributions.size() && r.contributions[c].faultBus == f.bus && r.contributions[c].kind == f.kind; ++c)
            for (std::size_t s = 0; s < 3; ++s) sum[s] += r.contributions[c].current.sequence[s];
        for (std::size_t s = 0; s < 3; ++s)
            EXPECT_LE(std::abs(sum[s] - f.current.sequence[s]), 1e-9 * scale) << "bus " << f.bus << " seq " << s;
        if (f.bus % 97 == 0) {
            const FaultDetail d = engine.solveFault(f.bus, f.kind, options.impedance);
            for (std::size_t s = 0; s < 3; ++s)
                EXPECT_LE(std::abs(d.fault.current.sequence[s] - f.current.sequence[s]), 1e-12 * scale);
        }
    }
    EXPECT_EQ(c, r.contributions.size());
}

TEST(Generator, IsSeededMeshedAndUsesEveryConnectionFamily) {
    const Network a = generateNetwork({3000, 7, 0.04});
    const Network b = generateNetwork({3000, 7, 0.04});
    ASSERT_EQ(a.buses.size(), 3000u);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) EXPECT_EQ(a.lines[i].z1, b.lines[i].z1);
    std::set<int> codes;
    std::set<double> kv;
    for (const auto& t : a.transformers) codes.insert(t.connectionCode);
    for (const auto& bus : a.buses) kv.insert(bus.baseKv);
    EXPECT_EQ(codes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_GE(kv.size(), 4u);
    EXPECT_GT(a.lines.size() + a.transformers.size(), a.buses.size());  // loops, not a tree
    const Engine engine(a);  // accepted: consistent steps, every island fed
    EXPECT_TRUE(engine.unfedBuses().empty());
    for (std::size_t n : {1u, 2u, 5u, 19u, 25u}) EXPECT_NO_THROW(Engine(generateNetwork({n, 3, 0.04}))) << n;
}

}  // namespace
