#include "shell/screen_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenFields, ReadingWholeNumberFields) {
    struct Case {
        const char* text;
        int expected;
    };
    for (const Case& c : {Case{"", 0}, Case{"  7", 7}, Case{"2.5", 2}, Case{"3.5", 4}, Case{"8.6", 9}, Case{"-1", -1},
                          Case{"1E1", 10}, Case{"12X", 12}, Case{"E3", 0}, Case{"-", 0}, Case{".", 0},
                          Case{"9E99", 32767}, Case{"1E", 1}})
        EXPECT_EQ(readRoundedNumber(c.text), c.expected) << c.text;
}

}  // namespace
