#include "shell/rounding.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const std::vector<std::pair<double, int16_t>> cases = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4, 2},
        {2.6, 3}, {-2.6, -3}, {7, 7}, {1e9, 32767}, {-1e9, -32768},
    };
    for (auto [value, rounded] : cases) EXPECT_EQ(roundHalfEven(value), rounded) << value;
}

}  // namespace
