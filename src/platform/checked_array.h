#pragma once
// Arrays indexed from 1, as the program's tables are. An index outside 1..N raises
// program error 9 instead of touching memory, so numbers read from a file can never
// reach outside a table.
#include <array>
#include <cstddef>

#include "platform/program_error.h"

template <class T, int N>
class CheckedArray {
public:
    T& operator[](int i) {
        check(i);
        return items_[static_cast<std::size_t>(i - 1)];
    }
    const T& operator[](int i) const {
        check(i);
        return items_[static_cast<std::size_t>(i - 1)];
    }
    static constexpr int size() { return N; }
    void fill(const T& value) { items_.fill(value); }
    bool operator==(const CheckedArray&) const = default;

private:
    static void check(int i) {
        if (i < 1 || i > N) throw ProgramError(errnum::subscriptOutOfRange);
    }
    std::array<T, N> items_{};
};
