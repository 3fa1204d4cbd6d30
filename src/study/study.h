#pragma once
// The study engine's interface: all-bus fault sweeps on a Network of any size, by the
// classical method (prefault 1.0 per unit, no load, negative sequence = positive sequence).
// Results are per unit in each bus's own frame (its 30-degree steps applied); a value that
// does not exist is an empty optional, never inf or NaN. Errors throw StudyError.
#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/network.h"

namespace voltaris::study {

enum class FaultKind { ThreePhase, LineToLine, DoubleLineToGround, SingleLineToGround };
inline constexpr std::array<FaultKind, 4> allFaultKinds{
    FaultKind::ThreePhase, FaultKind::LineToLine, FaultKind::DoubleLineToGround,
    FaultKind::SingleLineToGround};
const char* faultCode(FaultKind kind);  // "3ph", "ll", "llg", "slg"

// Bad input (a negative or NaN impedance, a branch to a missing bus, an empty network):
// the message names the element.
struct StudyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FaultImpedance {
    Complex zf;  // phase (fault) impedance, per unit
    Complex zg;  // ground impedance of the double-line-to-ground fault, per unit
};

// Sequence (1, 2, 0) and phase (a, b, c) values, in that order.
struct SequencePhase {
    std::array<Complex, 3> sequence;
    std::array<Complex, 3> phase;
};

struct Thevenin {
    Complex z1;                 // = z2, per unit
    std::optional<Complex> z0;  // empty: no zero-sequence path to ground at this bus
};

struct BusFault {
    std::size_t bus = 0;        // index into Network::buses
    FaultKind kind = FaultKind::ThreePhase;
    SequencePhase current;      // fault current, per unit, in the bus's own frame
};

enum class BranchKind { Source, Line, Transformer };

// The current a branch carries into the faulted bus (from its end at that bus).
struct Contribution {
    std::size_t faultBus = 0;
    FaultKind kind = FaultKind::ThreePhase;
    BranchKind branchKind = BranchKind::Line;
    std::size_t branch = 0;     // index into the network's vector of that kind
    std::size_t otherEnd = 0;   // bus index at the far end, or groundIndex
    // The zero-sequence part flows only in a grounded winding facing a delta (or in a
    // grounding transformer): labelled as the grounded-side current in every output.
    bool groundedWinding = false;
    SequencePhase current;      // per unit, in the faulted bus's frame
};

struct SweepOptions {
    std::vector<std::size_t> buses;                      // empty: every bus
    std::vector<FaultKind> kinds{allFaultKinds.begin(), allFaultKinds.end()};
    FaultImpedance impedance;
    bool contributions = false;
};

struct SweepResult {
    std::vector<Thevenin> thevenin;            // per bus of the network (every bus)
    std::vector<BusFault> faults;              // bus-major, then kind in the asked order
    std::vector<Contribution> contributions;   // when asked, grouped like faults
    std::vector<std::size_t> noZeroSequencePath;  // buses whose Z0 is infinite
    std::vector<std::string> notes;            // for the user (islands, skipped faults)
};

// One fault in full: every bus's voltages and every branch's currents at both ends.
struct BranchCurrents {
    BranchKind branchKind = BranchKind::Line;
    std::size_t branch = 0;
    SequencePhase fromEnd;      // current leaving the from bus into the branch, from-bus frame
    SequencePhase toEnd;        // current leaving the to bus into the branch, to-bus frame
    bool groundedWinding = false;
};

struct FaultDetail {
    BusFault fault;
    std::vector<SequencePhase> voltages;       // per bus, per unit, own frame
    std::vector<BranchCurrents> branches;      // sources, then lines, then transformers
};

// Factorizes once, then solves the asked faults at the asked buses.
SweepResult sweep(const Network& network, const SweepOptions& options);
FaultDetail solveFault(const Network& network, std::size_t bus, FaultKind kind,
                       const FaultImpedance& impedance = {});

}  // namespace voltaris::study
