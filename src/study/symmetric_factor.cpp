#include "study/symmetric_factor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <suitesparse/amd.h>

namespace voltaris::study::detail {

namespace {

// The strictly off-diagonal part of the matrix, both triangles, by columns, rows ascending
// and repeats summed: the form AMD wants, and the source of the permuted upper triangle.
struct FullPattern {
    std::vector<std::int32_t> colStart;
    std::vector<std::int32_t> row;
    std::vector<Complex> value;
};

FullPattern assemble(std::size_t n, const std::vector<MatrixEntry>& entries) {
    std::size_t offCount = 0;
    for (const MatrixEntry& e : entries)
        if (e.row != e.col) ++offCount;
    if (2 * offCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("matrix too large for the ordering");

    // Bucket by row first, then place by column in that order: rows come out ascending.
    std::vector<std::int32_t> rowStart(n + 1, 0);
    for (const MatrixEntry& e : entries)
        if (e.row != e.col) {
            ++rowStart[e.row + 1];
            ++rowStart[e.col + 1];
        }
    for (std::size_t i = 0; i < n; ++i) rowStart[i + 1] += rowStart[i];
    std::vector<std::int32_t> byRowCol(2 * offCount);
    std::vector<Complex> byRowValue(2 * offCount);
    {
        std::vector<std::int32_t> next(rowStart.begin(), rowStart.end() - 1);
        for (const MatrixEntry& e : entries) {
            if (e.row == e.col) continue;
            std::int32_t p = next[e.row]++;
            byRowCol[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(e.col);
            byRowValue[static_cast<std::size_t>(p)] = e.value;
            p = next[e.col]++;
            byRowCol[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(e.row);
            byRowValue[static_cast<std::size_t>(p)] = e.value;
        }
    }
    std::vector<std::int32_t> colStart(n + 1, 0);
    for (std::int32_t c : byRowCol) ++colStart[static_cast<std::size_t>(c) + 1];
    for (std::size_t i = 0; i < n; ++i) colStart[i + 1] += colStart[i];
    std::vector<std::int32_t> rows(2 * offCount);
    std::vector<Complex> values(2 * offCount);
    {
        std::vector<std::int32_t> next(colStart.begin(), colStart.end() - 1);
        for (std::size_t r = 0; r < n; ++r)
            for (std::int32_t p = rowStart[r]; p < rowStart[r + 1]; ++p) {
                const std::size_t c = static_cast<std::size_t>(byRowCol[static_cast<std::size_t>(p)]);
                const std::int32_t q = next[c]++;
                rows[static_cast<std::size_t>(q)] = static_cast<std::int32_t>(r);
                values[static_cast<std::size_t>(q)] = byRowValue[static_cast<std::size_t>(p)];
            }
    }
    // Sum repeats in place.
    FullPattern full;
    full.colStart.assign(n + 1, 0);
    std::size_t out = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const std::size_t begin = out;
        for (std::int32_t p = colStart[c]; p < colStart[c + 1]; ++p) {
            const std::size_t q = static_cast<std::size_t>(p);
            if (out > begin && rows[out - 1] == rows[q]) {
                values[out - 1] += values[q];
            } else {
                rows[out] = rows[q];
                values[out] = values[q];
                ++out;
            }
        }
        full.colStart[c + 1] = static_cast<std::int32_t>(out);
    }
    rows.resize(out);
    values.resize(out);
    full.row = std::move(rows);
    full.value = std::move(values);
    return full;
}

}  // namespace

std::optional<std::size_t> SymmetricFactor::factorize(std::size_t n, const std::vector<MatrixEntry>& entries,
                                                      const std::vector<std::int32_t>* ordering) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("matrix too large for the ordering");
    n_ = n;
    zx_.clear();
    zd_.clear();
    std::vector<Complex> diagonal(n, Complex{});
    std::size_t offCount = 0;
    for (const MatrixEntry& e : entries) {
        if (e.row == e.col) diagonal[e.row] += e.value;
        else ++offCount;
    }

    perm_.assign(n, 0);
    iperm_.assign(n, 0);
    if (ordering) {
        if (ordering->size() != n) throw std::invalid_argument("ordering of the wrong size");
        perm_ = *ordering;
    } else if (offCount == 0) {
        // Nothing couples the unknowns: any order is as good (AMD refuses an empty pattern).
        for (std::size_t k = 0; k < n; ++k) perm_[k] = static_cast<std::int32_t>(k);
    } else {
        const FullPattern full = assemble(n, entries);
        double control[AMD_CONTROL];
        amd_defaults(control);
        const int status = amd_order(static_cast<std::int32_t>(n), full.colStart.data(), full.row.data(), perm_.data(),
                                     control, nullptr);
        if (status != AMD_OK && status != AMD_OK_BUT_JUMBLED) throw std::runtime_error("AMD ordering failed");
    }
    for (std::size_t k = 0; k < n; ++k) iperm_[static_cast<std::size_t>(perm_[k])] = static_cast<std::int32_t>(k);

    // Upper triangle of P A P^T by columns (rows < column), repeats kept (the numeric step
    // sums them), diagonal apart.
    std::vector<std::int32_t> upStart(n + 1, 0);
    for (const MatrixEntry& e : entries)
        if (e.row != e.col) ++upStart[static_cast<std::size_t>(std::max(iperm_[e.row], iperm_[e.col])) + 1];
    for (std::size_t k = 0; k < n; ++k) upStart[k + 1] += upStart[k];
    std::vector<std::int32_t> upRow(static_cast<std::size_t>(upStart[n]));
    std::vector<Complex> upValue(upRow.size());
    {
        std::vector<std::int32_t> next(upStart.begin(), upStart.end() - 1);
        for (const MatrixEntry& e : entries) {
            if (e.row == e.col) continue;
            const std::int32_t a = iperm_[e.row];
            const std::int32_t b = iperm_[e.col];
            const std::size_t q = static_cast<std::size_t>(next[static_cast<std::size_t>(std::max(a, b))]++);
            upRow[q] = std::min(a, b);
            upValue[q] = e.value;
        }
    }

    // Symbolic: elimination tree and column counts of L, by walking each row's subtree.
    std::vector<std::int32_t> parent(n, -1);
    std::vector<std::int32_t> flag(n, -1);
    std::vector<std::int64_t> count(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        flag[k] = static_cast<std::int32_t>(k);
        for (std::int32_t p = upStart[k]; p < upStart[k + 1]; ++p) {
            std::int32_t i = upRow[static_cast<std::size_t>(p)];
            while (flag[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(k)) {
                const std::size_t s = static_cast<std::size_t>(i);
                if (parent[s] == -1) parent[s] = static_cast<std::int32_t>(k);
                ++count[s];
                flag[s] = static_cast<std::int32_t>(k);
                i = parent[s];
            }
        }
    }
    lp_.assign(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) lp_[k + 1] = lp_[k] + count[k];
    li_.assign(static_cast<std::size_t>(lp_[n]), 0);
    lx_.assign(li_.size(), Complex{});
    d_.assign(n, Complex{});

    // Numeric, up-looking: row k of L from a sparse triangular solve on the rows above.
    std::vector<Complex> y(n, Complex{});
    std::vector<std::int32_t> pattern(n, 0);
    std::vector<std::int64_t> filled(n, 0);
    std::fill(flag.begin(), flag.end(), -1);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t top = n;
        flag[k] = static_cast<std::int32_t>(k);
        for (std::int32_t p = upStart[k]; p < upStart[k + 1]; ++p) {
            std::int32_t i = upRow[static_cast<std::size_t>(p)];
            y[static_cast<std::size_t>(i)] += upValue[static_cast<std::size_t>(p)];
            std::size_t len = 0;
            while (flag[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(k)) {
                pattern[len++] = i;
                flag[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
                i = parent[static_cast<std::size_t>(i)];
            }
            while (len > 0) pattern[--top] = pattern[--len];
        }
        Complex dk = diagonal[static_cast<std::size_t>(perm_[k])];
        for (; top < n; ++top) {
            const std::size_t i = static_cast<std::size_t>(pattern[top]);
            const Complex yi = y[i];
            y[i] = Complex{};
            const std::int64_t end = lp_[i] + filled[i];
            for (std::int64_t p = lp_[i]; p < end; ++p)
                y[static_cast<std::size_t>(li_[static_cast<std::size_t>(p)])] -= lx_[static_cast<std::size_t>(p)] * yi;
            const Complex lki = yi / d_[i];
            dk -= lki * yi;
            li_[static_cast<std::size_t>(end)] = static_cast<std::int32_t>(k);
            lx_[static_cast<std::size_t>(end)] = lki;
            ++filled[i];
        }
        // A pivot that cancelled to rounding noise of its own column is a singular matrix.
        const double scale = std::norm(diagonal[static_cast<std::size_t>(perm_[k])]);
        if (!(std::norm(dk) > 1e-26 * scale) || !std::isfinite(dk.real()) || !std::isfinite(dk.imag()))
            return static_cast<std::size_t>(perm_[k]);
        d_[k] = dk;
    }
    return std::nullopt;
}

void SymmetricFactor::solve(std::vector<Complex>& b) const {
    std::vector<Complex> x(n_);
    for (std::size_t k = 0; k < n_; ++k) x[k] = b[static_cast<std::size_t>(perm_[k])];
    for (std::size_t j = 0; j < n_; ++j) {
        const Complex xj = x[j];
        if (xj == Complex{}) continue;
        for (std::int64_t p = lp_[j]; p < lp_[j + 1]; ++p)
            x[static_cast<std::size_t>(li_[static_cast<std::size_t>(p)])] -= lx_[static_cast<std::size_t>(p)] * xj;
    }
    for (std::size_t j = 0; j < n_; ++j) x[j] /= d_[j];
    for (std::size_t j = n_; j-- > 0;) {
        Complex sum = x[j];
        for (std::int64_t p = lp_[j]; p < lp_[j + 1]; ++p)
            sum -= lx_[static_cast<std::size_t>(p)] * x[static_cast<std::size_t>(li_[static_cast<std::size_t>(p)])];
        x[j] = sum;
    }
    for (std::size_t k = 0; k < n_; ++k) b[static_cast<std::size_t>(perm_[k])] = x[k];
}

void SymmetricFactor::computeInverseSubset() {
    zx_.assign(lx_.size(), Complex{});
    zd_.assign(n_, Complex{});
    std::vector<Complex> sum;
    // Z = D^-1 L^-1 + (I - L^T) Z, column j from the last one back: every Z entry it reads
    // lies in columns after j and, by the fill, inside the pattern of L.
    for (std::size_t j = n_; j-- > 0;) {
        const std::size_t begin = static_cast<std::size_t>(lp_[j]);
        const std::size_t m = static_cast<std::size_t>(lp_[j + 1]) - begin;
        const std::int32_t* rows = li_.data() + begin;
        const Complex* l = lx_.data() + begin;
        sum.assign(m, Complex{});
        for (std::size_t a = 0; a < m; ++a) {
            const std::size_t ia = static_cast<std::size_t>(rows[a]);
            sum[a] += l[a] * zd_[ia];
            const std::int32_t* colRows = li_.data() + lp_[ia];
            const std::int32_t* colEnd = li_.data() + lp_[ia + 1];
            const std::int32_t* at = colRows;
            for (std::size_t b = a + 1; b < m; ++b) {
                at = std::lower_bound(at, colEnd, rows[b]);
                const Complex z = zx_[static_cast<std::size_t>(lp_[ia] + (at - colRows))];
                sum[a] += l[b] * z;
                sum[b] += l[a] * z;
            }
        }
        Complex diag = 1.0 / d_[j];
        for (std::size_t a = 0; a < m; ++a) {
            zx_[begin + a] = -sum[a];
            diag += l[a] * sum[a];
        }
        zd_[j] = diag;
    }
}

bool SymmetricFactor::inverseSubsetFinite() const {
    auto ok = [](const Complex& z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); };
    return std::all_of(zd_.begin(), zd_.end(), ok) && std::all_of(zx_.begin(), zx_.end(), ok);
}

std::optional<Complex> SymmetricFactor::inverseEntry(std::size_t i, std::size_t j) const {
    if (zd_.empty() || i >= n_ || j >= n_) return std::nullopt;
    std::size_t a = static_cast<std::size_t>(iperm_[i]);
    std::size_t b = static_cast<std::size_t>(iperm_[j]);
    if (a == b) return zd_[a];
    if (a > b) std::swap(a, b);
    const std::int32_t* begin = li_.data() + lp_[a];
    const std::int32_t* end = li_.data() + lp_[a + 1];
    const std::int32_t* at = std::lower_bound(begin, end, static_cast<std::int32_t>(b));
    if (at == end || *at != static_cast<std::int32_t>(b)) return std::nullopt;
    return zx_[static_cast<std::size_t>(lp_[a] + (at - begin))];
}

}  // namespace voltaris::study::detail
