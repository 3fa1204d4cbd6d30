#pragma once
// The element model of the IEC 60909 method: each element with the ratings the method
// needs (rated power and voltages, short-circuit voltages, subtransient reactances), in
// the units of the nameplates and of the standard. The network file (docs/iec60909-network.md)
// is read into it; the method turns it into corrected per-unit impedances in a study Network.
#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voltaris::iec {

using Complex = std::complex<double>;

struct IecBus {
    std::int64_t number = 0;
    std::string name;
    double unKv = 0.0;              // nominal system voltage Un, line-to-line
    double lvTolerance = 0.06;      // voltage tolerance of a low-voltage network: 0.06 or 0.10
};

// A winding's connection: D (delta), Y (star, neutral not earthed), YN (star, neutral
// earthed through neutralOhm, 0 for solid earthing).
enum class Winding { D, Y, YN };

struct NetworkFeeder {
    std::string id;
    std::int64_t bus = 0;
    std::optional<double> skssMaxMva, skssMinMva;  // S''kQ max / min
    double rx = 0.1;                    // RQ/XQ (0.1 when unknown, as the standard allows)
    std::optional<double> rxMin;        // RQ/XQ for the minimum, rx when absent
    std::optional<double> x0x;          // X0Q / XQ
    std::optional<double> r0x0;         // R0Q / X0Q
    std::optional<Complex> z0Ohm;       // or the zero-sequence impedance itself
};

struct SynchronousMachine {
    double srMva = 0.0, urKv = 0.0;
    double xdssPu = 0.0;                // x''d, per unit of the rating
    std::optional<double> xdsatPu;      // xd(sat)
    double rOhm = 0.0;                  // stator resistance RG (0: none given)
    double cosPhi = 0.0;                // cos phi rG
    double pG = 0.0;                    // the generator's voltage kept at UrG(1 + pG)
    std::optional<double> x2Pu, x0Pu;   // negative (x''d when absent) and zero sequence
    std::optional<Complex> neutralOhm;  // neutral earthing; absent: not earthed
};

struct Generator {
    std::string id;
    std::int64_t bus = 0;
    SynchronousMachine machine;
};

struct TwoWindingData {
    double srMva = 0.0, urHvKv = 0.0, urLvKv = 0.0;
    double ukrPercent = 0.0, urrPercent = 0.0;
    std::array<Winding, 2> windings{Winding::YN, Winding::D};
    std::array<std::optional<Complex>, 2> neutralOhm;  // with YN; absent = solid
    int clock = 0;                                     // vector group clock number
    double x0x = 1.0, r0r = 1.0;                       // X0T/XT, R0T/RT
    double pT = 0.0;                                   // tap range (+/-)
};

struct PowerStationUnit {
    std::string id;
    std::int64_t bus = 0;               // the high-voltage bus of the unit transformer
    SynchronousMachine generator;
    TwoWindingData transformer;
    bool onLoadTapChanger = true;
    double offLoadTap = 0.0;            // the (1 +/- pT) of KSO: an off-load tap in permanent use
};

struct Transformer2 {
    std::string id;
    std::int64_t hvBus = 0, lvBus = 0;
    TwoWindingData data;
};

// Windings a, b, c (high, medium, low); pairs in the order ab, ac, bc.
struct Transformer3 {
    std::string id;
    std::array<std::optional<std::int64_t>, 3> bus;   // c may be absent (an unconnected tertiary)
    std::array<double, 3> urKv{};
    std::array<double, 3> srPairMva{}, ukrPercent{}, urrPercent{};
    std::array<std::optional<double>, 3> uk0Percent, ur0Percent;  // zero sequence per pair
    std::array<Winding, 3> windings{Winding::YN, Winding::YN, Winding::D};
    std::array<std::optional<Complex>, 3> neutralOhm;
};

struct AsynchronousMotor {
    std::string id;
    std::int64_t bus = 0;
    std::optional<double> prMw;         // rated mechanical power of one motor
    std::optional<double> srMva;        // or the rated apparent power of one motor
    double urKv = 0.0;
    double cosPhi = 0.0, efficiency = 0.0;
    double ilrIrm = 0.0;                // locked-rotor to rated current
    std::optional<double> rx;           // RM/XM; the standard's value when absent
    int polePairs = 1;
    int count = 1;                      // identical motors in a group
    bool lowVoltageGroup = false;
};

// Lines and cables, and series reactors given as totals.
struct Line {
    std::string id;
    std::int64_t from = 0, to = 0;
    double lengthKm = 1.0;
    int parallel = 1;
    Complex zOhmPerKm, z0OhmPerKm;      // or totals with lengthKm = 1
    bool hasZeroSequence = true;
    double thetaEndC = 20.0;            // conductor temperature at the end of the short circuit (minimum)
};

struct IecNetwork {
    std::string title;
    double frequencyHz = 50.0;
    std::vector<IecBus> buses;
    std::vector<NetworkFeeder> feeders;
    std::vector<Generator> generators;
    std::vector<PowerStationUnit> units;
    std::vector<Transformer2> transformers;
    std::vector<Transformer3> transformers3;
    std::vector<AsynchronousMotor> motors;
    std::vector<Line> lines;
};

}  // namespace voltaris::iec
