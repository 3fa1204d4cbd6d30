#pragma once
// A pair of single-precision reals, real part then imaginary part: impedances, voltages
// and currents everywhere in the program.
struct ComplexValue {
    float re = 0;
    float im = 0;
    bool operator==(const ComplexValue&) const = default;
};
