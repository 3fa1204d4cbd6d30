#include "system/cannot_add.h"

#include "data_entry_fixture.h"

namespace {

using CannotAddTest = DataEntryTest;

TEST_F(CannotAddTest, ScreenBeepsAndWaitsForAKey) {
    keys.type("q");
    showCannotAdd(program);
    EXPECT_EQ(at(10, 17, 45), "Cannot add another bus or component to system");
    EXPECT_EQ(at(15, 21, 38), "Press any key to return to System Menu");
    EXPECT_EQ(keys.beeps, 1);
    EXPECT_EQ(keys.pendingKeys(), 0u);
}

}  // namespace
