#include "system/base_values.h"

#include "data_entry_fixture.h"

namespace {

class BaseValuesTest : public DataEntryTest {
protected:
    void edit() { editMvaAndClasses(program, changed); }
    void editUntilWaiting() { runUntilWaiting([&] { edit(); }); }
};

TEST_F(BaseValuesTest, FormLayout) {
    program.system.mvaBase = 100;
    program.system.classVoltage[3] = 13.8f;
    editUntilWaiting();
    EXPECT_EQ(at(5, 26, 29), " MVA BASIS / VOLATGE CLASSES ");
    EXPECT_EQ(charAt(5, 2), 201);
    EXPECT_EQ(charAt(19, 79), 188);
    EXPECT_EQ(at(7, 5, 35), "Per Unit base in mega-volt-amperes:");
    EXPECT_EQ(at(9, 55, 21), "Class    Voltage (kV)");
    EXPECT_EQ(at(7, 65, 5), " 100 ");
    EXPECT_EQ(at(12, 56, 14), " 3        13.8");
    EXPECT_EQ(at(17, 57, 1), "8");
    EXPECT_EQ(at(19, 28, 26), " Use cursor and edit data ");
    EXPECT_EQ(program.console.screen.cell(19, 28).fg, 0);
    EXPECT_EQ(at(21, 22, 39), "F10 to accept and return to System Menu");
    EXPECT_EQ(cursorRow(), 7);
    EXPECT_EQ(cursorColumn(), 66);
}

TEST_F(BaseValuesTest, CursorKeysRingThroughTheFields) {
    program.system.mvaBase = 100;
    press(key::up);
    editUntilWaiting();
    EXPECT_EQ(cursorRow(), 17);  // class 8
    // From class 8, Enter goes on to the MVA base and then to class 1.
    press(key::up);
    keys.type("\r\r");
    editUntilWaiting();
    EXPECT_EQ(cursorRow(), 10);
    press(key::down);
    press(key::up);
    press(key::up);
    editUntilWaiting();
    EXPECT_EQ(cursorRow(), 17);
}

TEST_F(BaseValuesTest, AcceptanceOfTheBaseAndTheClasses) {
    program.system.mvaBase = 100;
    // Refused: the field is blanked and stays. A point after the exponent mark makes the
    // text no number at all.
    for (const char* typed : {"0", "5E2.", "1E1.", "2E.2"}) {
        SCOPED_TRACE(typed);
        enter(typed);
        const int beeps = keys.beeps;
        editUntilWaiting();
        EXPECT_EQ(keys.beeps, beeps + 1);
        EXPECT_EQ(at(7, 66, 12), std::string(12, ' '));
        EXPECT_EQ(cursorRow(), 7);
        EXPECT_EQ(program.system.mvaBase, 100);
        EXPECT_FALSE(changed);
    }

    enter("0.001");
    enter("0");     // class 1 may be 0
    enter("-1");    // class 2 may not be negative
    enter("138");
    press(key::f10);
    edit();
    EXPECT_EQ(program.system.mvaBase, 0.001f);
    EXPECT_EQ(program.system.classVoltage[1], 0);
    EXPECT_EQ(program.system.classVoltage[2], 138);
    EXPECT_TRUE(changed);
}

TEST_F(BaseValuesTest, RetypingTheHeldValueIsNoChange) {
    program.system.mvaBase = 100;
    program.system.classVoltage[1] = 13.8f;
    enter("100");
    enter("13.8");
    keys.type("\r");
    press(key::f10);
    edit();
    EXPECT_FALSE(changed);
}

TEST_F(BaseValuesTest, F1BeepsAndF10LeavesEvenAfterARefusal) {
    program.system.mvaBase = 50;
    press(key::f1);
    keys.type("\x1b-5");
    press(key::f10);
    int beeps = keys.beeps;
    edit();
    EXPECT_EQ(keys.beeps, beeps + 2);
    EXPECT_EQ(program.system.mvaBase, 50);
    EXPECT_FALSE(changed);
}

TEST_F(BaseValuesTest, ValuesWiderThanTheFieldSurviveWalkingThrough) {
    // The free-form text carries seven digits: read back, it would alter both values.
    program.system.mvaBase = 12345678;
    program.system.classVoltage[1] = 1.0f / 3.0f;
    keys.type("\r\r");
    press(key::f10);
    edit();
    EXPECT_EQ(program.system.mvaBase, 12345678);
    EXPECT_EQ(program.system.classVoltage[1], 1.0f / 3.0f);
    EXPECT_FALSE(changed);
}

}  // namespace
