#include "analysis/polar_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr double degreesPerRadian = 57.29578;
constexpr double radiansPerDegree = 0.01745329;
constexpr float half = 0.5f;
constexpr float sqrt3Half = 0.866025f;
// A far-end value is derived only from a near-end magnitude above this.
constexpr float farEndThreshold = 0.000001f;
constexpr float angleThreshold = 0.0001f;

// Nearest integer with halves going to the even neighbour.
double roundToEven(double x) {
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff > 0.5) return lower + 1;
    if (diff < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

double sign(double x) { return static_cast<double>(x > 0) - static_cast<double>(x < 0); }

// toSingle written as selects rather than branches, so that the loops below need none.
inline float single(double value) {
    constexpr double largest = FLT_MAX;
    return value == value ? static_cast<float>(std::min(std::max(value, -largest), largest)) : 0.0f;
}

// The steps of toPolar, shared with toPolarAll so that both give the same bits.
float polarMagnitude(double re, double im) { return single(std::sqrt(re * re + im * im)); }

bool needsArctangent(float magnitude, double re) { return !(magnitude < angleThreshold) && std::fabs(re) > 0; }

// The angle when no arctangent is needed: below the magnitude threshold, or on the
// imaginary axis.
float plainAngle(float magnitude, double im) {
    return magnitude < angleThreshold ? 0.0f : static_cast<float>(sign(im) * 90);
}

// The angle from the arctangent of im / re. It is rounded to single precision before it is
// brought into range, so an angle that rounds to 180 stays 180 instead of becoming -180.
float arctangentAngle(double arctangent, double re) {
    float angle = single(arctangent * degreesPerRadian + (1 - sign(re)) * 90);
    angle = angle < 0 ? angle + 360 : angle;
    return angle > 180 ? angle - 360 : angle;
}

std::uint64_t bitsOf(ComplexValue v) { return std::bit_cast<std::uint64_t>(v); }

void phases(ComplexValue positive, ComplexValue negative, ComplexValue zero, ComplexValue& a, ComplexValue& b,
            ComplexValue& c) {
    const double re1 = positive.re, im1 = positive.im;
    const double re2 = negative.re, im2 = negative.im;
    const double re0 = zero.re, im0 = zero.im;
    const double h = half, s = sqrt3Half;
    a = {single(re0 + re1 + re2), single(im0 + im1 + im2)};
    b = {single(re0 - h * (re1 + re2) + s * (im1 - im2)), single(im0 - h * (im1 + im2) + s * (re2 - re1))};
    c = {single(re0 - h * (re1 + re2) + s * (im2 - im1)), single(im0 - h * (im1 + im2) + s * (re1 - re2))};
}

}  // namespace

float toSingle(double value) { return single(value); }

PolarValue toPolar(ComplexValue value) {
    const double re = value.re;
    const double im = value.im;
    PolarValue polar;
    polar.magnitude = polarMagnitude(re, im);
    polar.angle = needsArctangent(polar.magnitude, re) ? arctangentAngle(std::atan(im / re), re)
                                                       : plainAngle(polar.magnitude, im);
    return polar;
}

void toPolarAll(std::span<const ComplexValue> values, std::span<PolarValue> polar) {
    constexpr std::size_t groupSize = 6;
    constexpr std::size_t chunk = 16 * groupSize;  // values worked per pass, whole groups only
    std::array<std::size_t, chunk> pending;
    std::array<double, chunk> quotient;
    std::array<std::size_t, chunk> source;
    const std::size_t total = std::min(values.size(), polar.size());
    for (std::size_t first = 0; first < total; first += chunk) {
        const std::size_t last = std::min(total, first + chunk);
        // Magnitudes, plain angles and the quotients that need an arctangent, without a
        // branch on the values: a wrongly guessed branch would wait for its square root.
        std::size_t count = 0;
        for (std::size_t i = first; i < last; ++i) {
            const ComplexValue v = values[i];
            std::size_t same = i;
            for (std::size_t j = i - i % groupSize; j < i; ++j)
                same = bitsOf(values[j]) == bitsOf(v) && same == i ? j : same;
            source[i - first] = same;
            const double re = v.re;
            const double im = v.im;
            const float magnitude = polarMagnitude(re, im);
            const bool arctangent = needsArctangent(magnitude, re);
            polar[i] = {magnitude, plainAngle(magnitude, im)};
            pending[count] = i;
            quotient[count] = im / (arctangent ? re : 1.0);
            count += static_cast<std::size_t>(arctangent && same == i);
        }
        for (std::size_t n = 0; n < count; ++n) quotient[n] = std::atan(quotient[n]);
        for (std::size_t n = 0; n < count; ++n)
            polar[pending[n]].angle = arctangentAngle(quotient[n], values[pending[n]].re);
        for (std::size_t i = first; i < last; ++i) polar[i] = polar[source[i - first]];
    }
}

void phasesFromSequences(ComplexValue positive, ComplexValue negative, ComplexValue zero, ComplexValue& a,
                         ComplexValue& b, ComplexValue& c) {
    phases(positive, negative, zero, a, b, c);
}

void completeSets(std::span<SequencePhaseSet* const> sets, std::span<PolarSet* const> polars) {
    constexpr std::size_t width = 6;
    constexpr std::size_t batch = 16;  // sets per toPolarAll
    std::array<ComplexValue, batch * width> values;
    std::array<PolarValue, batch * width> polar;
    const std::size_t total = std::min(sets.size(), polars.size());
    for (std::size_t first = 0; first < total; first += batch) {
        const std::size_t count = std::min(batch, total - first);
        for (std::size_t n = 0; n < count; ++n) {
            SequencePhaseSet& set = *sets[first + n];
            phases(set[positiveSequence], set[negativeSequence], set[zeroSequence], set[phaseA], set[phaseB],
                   set[phaseC]);
            for (int k = 1; k <= 6; ++k) values[n * width + static_cast<std::size_t>(k - 1)] = set[k];
        }
        toPolarAll(std::span(values).first(count * width), std::span(polar).first(count * width));
        for (std::size_t n = 0; n < count; ++n)
            for (int k = 1; k <= 6; ++k) (*polars[first + n])[k] = polar[n * width + static_cast<std::size_t>(k - 1)];
    }
}

void prepareBranchEnds(BranchEndValues& values, float nearScale, float farScale, int16_t shiftSteps) {
    for (int k = 7; k <= 12; ++k) values.polar[k] = PolarValue{};
    for (int k = 1; k <= 6; ++k) {
        values.rect[k].re = toSingle(static_cast<double>(values.rect[k].re) * nearScale);
        values.rect[k].im = toSingle(static_cast<double>(values.rect[k].im) * nearScale);
        values.polar[k].magnitude = toSingle(static_cast<double>(values.polar[k].magnitude) * nearScale);
    }
    const float shift = 30.0f * static_cast<float>(shiftSteps);
    for (int k = 1; k <= 3; ++k) {
        const PolarValue near = values.polar[k];
        // A magnitude above the threshold also means nearScale is not 0, so the division
        // below is sound.
        if (!(near.magnitude > farEndThreshold)) continue;
        float a = near.angle;
        if (k == 1) a -= shift;
        if (k == 2) a += shift;
        a += 180;  // the far end sees the current flowing the other way
        const float m = static_cast<float>(roundToEven(static_cast<double>(a) / 360.0));
        a -= 360 * m;
        if (a < 0) a += 360;
        if (a > 180) a -= 360;
        values.polar[k + 6] = {toSingle(static_cast<double>(near.magnitude) * farScale / nearScale), a};
    }
    for (int k = 7; k <= 9; ++k) {
        const double magnitude = values.polar[k].magnitude;
        const double radians = values.polar[k].angle * radiansPerDegree;
        values.rect[k] = {toSingle(magnitude * std::cos(radians)), toSingle(magnitude * std::sin(radians))};
    }
    phasesFromSequences(values.rect[7], values.rect[8], values.rect[9], values.rect[10], values.rect[11],
                        values.rect[12]);
    for (int k = 10; k <= 12; ++k) values.polar[k] = toPolar(values.rect[k]);
}
