#include "shell/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/program_error.h"

namespace {

// A decimal number 0.d1d2..dn x 10^exponent with d1 != 0; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;  // '0'..'9', no leading zero, trailing zeros allowed
    int exponent = 0;
};

// Little-endian base-10^9 big integer, just enough to expand a binary fraction exactly.
using Limbs = std::vector<uint32_t>;
constexpr uint32_t limbBase = 1000000000u;

void multiplySmall(Limbs& n, uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : n) {
        uint64_t v = static_cast<uint64_t>(limb) * factor + carry;
        limb = static_cast<uint32_t>(v % limbBase);
        carry = v / limbBase;
    }
    while (carry) {
        n.push_back(static_cast<uint32_t>(carry % limbBase));
        carry /= limbBase;
    }
}

std::string limbsToString(const Limbs& n) {
    std::string s = std::to_string(n.back());
    for (std::size_t i = n.size() - 1; i-- > 0;) {
        std::string part = std::to_string(n[i]);
        s += std::string(9 - part.size(), '0') + part;
    }
    return s;
}

// The exact decimal expansion of a finite double (every float is one).
Decimal exactDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value) && value != 0;
    value = std::fabs(value);
    if (value == 0) return d;
    int binaryExponent = 0;
    double fraction = std::frexp(value, &binaryExponent);  // value = fraction * 2^binaryExponent
    // Scale the fraction to a 53-bit integer mantissa m: value = m * 2^e.
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int e = binaryExponent - 53;
    while (mantissa % 2 == 0 && e < 0) {
        mantissa /= 2;
        ++e;
    }
    Limbs n;
    for (uint64_t m = mantissa; m; m /= limbBase) n.push_back(static_cast<uint32_t>(m % limbBase));
    int decimalShift = 0;  // value = n * 10^-decimalShift
    if (e >= 0) {
        for (int i = e; i > 0; i -= 29) multiplySmall(n, 1u << (i < 29 ? i : 29));
    } else {
        // m * 2^-k = m * 5^k / 10^k
        for (int i = -e; i > 0; i -= 13) {
            uint32_t factor = 1;
            for (int j = 0; j < (i < 13 ? i : 13); ++j) factor *= 5;
            multiplySmall(n, factor);
        }
        decimalShift = -e;
    }
    d.digits = limbsToString(n);
    d.exponent = static_cast<int>(d.digits.size()) - decimalShift;
    return d;
}

// Keeps the first `keep` digits, rounding half up on the first dropped digit (the
// expansion is exact, so this is round-half-away-from-zero on the magnitude).
Decimal roundDigits(Decimal d, int keep) {
    if (d.digits.empty()) return d;
    if (keep < 0) {
        d.digits.clear();
        return d;
    }
    if (static_cast<int>(d.digits.size()) <= keep) return d;
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
    return d;
}

char digitAt(const Decimal& d, int index) {
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

std::string twoDigitExponent(int exponent) {
    std::string s = exponent < 0 ? "-" : "+";
    std::string magnitude = std::to_string(std::abs(exponent));
    if (magnitude.size() < 2) magnitude.insert(0, "0");
    return s + magnitude;
}

std::string leadingFor(bool negative, Placement placement) {
    if (negative) return "-";
    return placement == Placement::RecordFile ? "" : " ";
}

std::string trailingFor(Placement placement) { return placement == Placement::Screen ? " " : ""; }

// The body of the free-form real text (no sign): rounded to `precision` significant
// digits, plain when it needs at most `precision` digits either side of the point.
std::string freeFormBody(const Decimal& rounded, int precision) {
    const std::string& ds = rounded.digits;
    if (ds.empty()) return "0";
    int n = static_cast<int>(ds.size());
    int e = rounded.exponent;
    if (e <= precision && n - e <= precision) {
        if (e <= 0) return "." + std::string(static_cast<std::size_t>(-e), '0') + ds;
        if (e < n) return ds.substr(0, static_cast<std::size_t>(e)) + "." + ds.substr(static_cast<std::size_t>(e));
        return ds + std::string(static_cast<std::size_t>(e - n), '0');
    }
    std::string s(1, ds[0]);
    if (n > 1) s += "." + ds.substr(1);
    return s + "E" + twoDigitExponent(e - 1);
}

// A numeric template field: p positions before the point, q decimals, with or without point.
struct NumericField {
    int before = 0;
    int decimals = 0;
    bool point = false;
};

std::string fillNumeric(const NumericField& f, double value) {
    if (!std::isfinite(value)) return "%" + std::string(value < 0 ? "-" : " ") + "INF";
    Decimal exact = exactDecimal(value);
    bool negative = value < 0;
    Decimal r = roundDigits(exact, exact.exponent + f.decimals);
    std::string integerDigits;
    for (int i = 0; i < r.exponent; ++i) integerDigits += digitAt(r, i);
    std::string decimals;
    for (int i = 0; i < f.decimals; ++i) decimals += digitAt(r, r.exponent + i);
    std::string body = (negative ? "-" : "") + integerDigits;
    int width = static_cast<int>(body.size());
    std::string tail = f.point ? "." + decimals : "";
    if (width <= f.before) {
        if (integerDigits.empty() && width < f.before) body += "0";
        return std::string(static_cast<std::size_t>(f.before) - body.size(), ' ') + body + tail;
    }
    if (width <= f.before + 4) return "%" + body + tail;
    // Exponential overflow form: p - 1 digits before the point (none for a field that starts
    // with its point), at least one digit in all.
    int intDigits = f.before > 0 ? f.before - 1 : 0;
    int significant = intDigits + f.decimals;
    if (significant < 1) {
        intDigits = 1;
        significant = 1 + f.decimals;
    }
    Decimal m = roundDigits(exact, significant);
    std::string mantissa;
    for (int i = 0; i < intDigits; ++i) mantissa += digitAt(m, i);
    if (f.point) {
        mantissa += ".";
        for (int i = 0; i < f.decimals; ++i) mantissa += digitAt(m, intDigits + i);
    }
    int exponent = m.digits.empty() ? 0 : m.exponent - intDigits;
    return std::string("%") + (negative ? "-" : " ") + mantissa + "E" + twoDigitExponent(exponent);
}

std::string fillText(int width, const std::string& text) {
    std::string s = text.substr(0, static_cast<std::size_t>(width));
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

}  // namespace

std::string formatNumber(int value, Placement placement) {
    long long v = value;
    std::string digits = std::to_string(v < 0 ? -v : v);
    return leadingFor(v < 0, placement) + digits + trailingFor(placement);
}

std::string formatRealWithDigits(float value, Placement placement, int significantDigits) {
    if (std::isnan(value)) return leadingFor(false, placement) + "NAN" + trailingFor(placement);
    if (std::isinf(value)) return leadingFor(value < 0, placement) + "INF" + trailingFor(placement);
    Decimal d = roundDigits(exactDecimal(static_cast<double>(value)), significantDigits);
    bool negative = value < 0 && !d.digits.empty();
    return leadingFor(negative, placement) + freeFormBody(d, significantDigits) + trailingFor(placement);
}

std::string formatNumber(float value, Placement placement) { return formatRealWithDigits(value, placement, 7); }

std::string formatWithTemplate(std::string_view pictureTemplate, const std::vector<TemplateItem>& items) {
    std::string out;
    std::size_t next = 0;
    // Items beyond the fields reuse the template from its start, as a print-using line does.
    while (true) {
        bool anyField = false;
        std::size_t i = 0;
        const std::size_t n = pictureTemplate.size();
        while (i < n) {
            char c = pictureTemplate[i];
            bool numericStart = c == '#' || (c == '.' && i + 1 < n && pictureTemplate[i + 1] == '#');
            std::size_t close = std::string_view::npos;
            if (c == '\\') {
                std::size_t j = i + 1;
                while (j < n && pictureTemplate[j] == ' ') ++j;
                if (j < n && pictureTemplate[j] == '\\') close = j;
            }
            if (!numericStart && close == std::string_view::npos) {
                out += c;
                ++i;
                continue;
            }
            anyField = true;
            if (next >= items.size()) return out;
            const TemplateItem& item = items[next++];
            if (numericStart) {
                NumericField f;
                while (i < n && pictureTemplate[i] == '#') {
                    ++f.before;
                    ++i;
                }
                if (i + 1 < n && pictureTemplate[i] == '.' && pictureTemplate[i + 1] == '#') {
                    f.point = true;
                    ++i;
                    while (i < n && pictureTemplate[i] == '#') {
                        ++f.decimals;
                        ++i;
                    }
                }
                if (item.kind == TemplateItem::Kind::Text) throw ProgramError(errnum::typeMismatch);
                out += fillNumeric(f, item.number);
            } else {
                if (item.kind != TemplateItem::Kind::Text) throw ProgramError(errnum::typeMismatch);
                out += fillText(static_cast<int>(close - i + 1), item.text);
                i = close + 1;
            }
        }
        if (!anyField || next >= items.size()) return out;
    }
}
