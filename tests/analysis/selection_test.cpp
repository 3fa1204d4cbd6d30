#include "analysis/selection.h"

#include <gtest/gtest.h>

#include "analysis_fixture.h"

namespace {

struct SelectionTest : AnalysisFixture {
    SelectionTest() { buildExample(); }
};

TEST_F(SelectionTest, FaultTypeScreenLayout) {
    keys.type("2\r");
    EXPECT_FALSE(runUntilKeysEnd([&] { selectFault(program); }));
    EXPECT_EQ(at(5, 35, sizeof("FAULT TYPES") - 1), "FAULT TYPES");
    EXPECT_EQ(at(7, 26, sizeof(" 1  for a three phase short") - 1), " 1  for a three phase short");
    EXPECT_EQ(at(8, 27, sizeof("2  for a line-to-line short") - 1), "2  for a line-to-line short");
    EXPECT_EQ(at(9, 27, sizeof("3  for double line to ground") - 1), "3  for double line to ground");
    EXPECT_EQ(at(10, 27, sizeof("4  for single line to ground") - 1), "4  for single line to ground");
    EXPECT_EQ(fg(7, 27), program.colours().dataText);
    EXPECT_EQ(fg(7, 30), program.colours().headingText);
    EXPECT_EQ(at(4, 20, sizeof("\xDA") - 1), "\xDA");
    EXPECT_EQ(at(11, 60, sizeof("\xD9") - 1), "\xD9");
    EXPECT_EQ(at(15, 25, sizeof("Enter type of fault (1-4) ===> ") - 1), "Enter type of fault (1-4) ===> ");
    EXPECT_EQ(at(14, 20, sizeof("\xC9") - 1), "\xC9");
    EXPECT_EQ(at(16, 60, sizeof("\xBC") - 1), "\xBC");
    EXPECT_EQ(at(18, 34, sizeof("F10 to abort") - 1), "F10 to abort");
}

TEST_F(SelectionTest, FaultTypeFieldRefusesWithABeepAndKeepsTheText) {
    struct Case {
        std::string typed;
        int exitKey;  // 0 for Enter
        char shown;
    };
    const Case refused[] = {{"0", 0, '0'}, {"5", 0, '5'}, {"-", 0, '-'}, {"2", key::f1, '2'}, {"3", key::down, '3'}};
    for (const Case& c : refused) {
        keys.type("2\r");
        keys.type(c.typed);
        if (c.exitKey == 0) keys.type("\r");
        else keys.press(c.exitKey);
        const int before = keys.beeps;
        EXPECT_FALSE(runUntilKeysEnd([&] { selectFault(program); })) << c.typed;
        EXPECT_EQ(keys.beeps - before, 1) << c.typed;
        EXPECT_EQ(at(15, 56, 1), std::string(1, c.shown)) << c.typed;
    }
}

TEST_F(SelectionTest, FaultChoiceGivesBusTypeAndCode) {
    const char* codes[] = {"3PH", "LL", "LLG", "SLG"};
    for (int16_t type = 1; type <= 4; ++type) {
        keys.type("3\r");
        keys.type("0\r");  // refused first, then corrected in place
        keys.type(std::to_string(type) + "\r");
        FaultChoice choice;
        ASSERT_TRUE(runUntilKeysEnd([&] { choice = selectFault(program); }));
        EXPECT_EQ(choice.key, 0);
        EXPECT_EQ(choice.bus, 3);
        EXPECT_EQ(choice.type, type);
        EXPECT_EQ(choice.code, codes[type - 1]);
    }
    // F10 at the bus prompt or at the type field aborts.
    FaultChoice aborted;
    keys.press(key::f10);
    ASSERT_TRUE(runUntilKeysEnd([&] { aborted = selectFault(program); }));
    EXPECT_EQ(aborted.key, key::f10);
    keys.type("2\r2");
    keys.press(key::f10);
    ASSERT_TRUE(runUntilKeysEnd([&] { aborted = selectFault(program); }));
    EXPECT_EQ(aborted.key, key::f10);
}

TEST_F(SelectionTest, ComponentPromptSitsBelowTheLists) {
    EXPECT_FALSE(runUntilKeysEnd([&] { selectComponent(program); }));
    // Generators, lines and transformers from row 1: the frame's bottom is row 11.
    EXPECT_EQ(at(2, 31, sizeof("DEFINED GENERATORS") - 1), "DEFINED GENERATORS");
    EXPECT_EQ(at(11, 2, sizeof("\xC0") - 1), "\xC0");
    EXPECT_EQ(at(13, 10, sizeof("\xC9") - 1), "\xC9");
    EXPECT_EQ(at(14, 13, sizeof("Enter type & number of component (Gxx,Lxx,Txx) ===>") - 1), "Enter type & number of component (Gxx,Lxx,Txx) ===>");
    EXPECT_EQ(at(15, 70, sizeof("\xBC") - 1), "\xBC");
    EXPECT_EQ(at(16, 34, sizeof("F10 to abort") - 1), "F10 to abort");
}

TEST_F(SelectionTest, ComponentPromptIsClampedToRow22WhenTheListsAreLong) {
    // 20 generators, 15 lines, 15 transformers: the lists end on row 21.
    for (int b = 0; b < 5; ++b) addBus("B", 1);
    for (int g = 0; g < 18; ++g) addGenerator(1, cx(0, 10), cx(0, 5));
    for (int l = 0; l < 14; ++l) addLine(1, 2, cx(0, 10), cx(0, 5));
    for (int t = 0; t < 13; ++t) addTransformer(1, 2, 2, cx(0, 10), cx(0, 5));
    ASSERT_EQ(system.componentTotal(), 50);
    keys.type("T15\r");
    ComponentChoice choice;
    ASSERT_TRUE(runUntilKeysEnd([&] { choice = selectComponent(program); }));
    EXPECT_EQ(choice.component, 50);
    EXPECT_EQ(at(22, 10, sizeof("\xC9") - 1), "\xC9");
    EXPECT_EQ(at(23, 13, sizeof("Enter type & number of component (Gxx,Lxx,Txx) ===>") - 1), "Enter type & number of component (Gxx,Lxx,Txx) ===>");
    EXPECT_EQ(at(24, 70, sizeof("\xBC") - 1), "\xBC");
    EXPECT_EQ(at(25, 34, sizeof("F10 to abort") - 1), "F10 to abort");
}

TEST_F(SelectionTest, ComponentEntryRefusalsBeepAndKeepTheText) {
    addLine(2, 3, cx(1, 10), cx(3, 30));  // two lines now
    const char* refused[] = {"G", "G0", "L3", "X1", "T3", "G3", "L-1", "1G"};
    for (const char* text : refused) {
        keys.type(text);
        keys.type("\r");
        const int before = keys.beeps;
        EXPECT_FALSE(runUntilKeysEnd([&] { selectComponent(program); })) << text;
        EXPECT_EQ(keys.beeps - before, 1) << text;
        EXPECT_EQ(at(14, 65, 3), (std::string(text) + "   ").substr(0, 3)) << text;
    }
    // Another function key reads again without a beep and leaves the field as it was.
    keys.type("L2");
    keys.press(key::f1);
    keys.press(key::f5);
    const int before = keys.beeps;
    EXPECT_FALSE(runUntilKeysEnd([&] { selectComponent(program); }));
    EXPECT_EQ(keys.beeps, before);
    EXPECT_EQ(at(14, 65, sizeof("L2 ") - 1), "L2 ");
}

TEST_F(SelectionTest, ComponentEntryAcceptsLetterAndNumber) {
    // 2 generators, 1 line, 2 transformers: L1 is component 3, T1 component 4.
    struct Case {
        const char* typed;
        int16_t component;
        const char* shown;
    };
    const Case accepted[] = {{"g1", 1, "G1 "}, {"G2", 2, "G2 "}, {"l1", 3, "L1 "},
                             {"T01", 4, "T01"}, {"t2", 5, "T2 "}, {"G1.", 1, "G1."}};
    for (const Case& c : accepted) {
        keys.type(c.typed);
        keys.type("\r");
        ComponentChoice choice;
        ASSERT_TRUE(runUntilKeysEnd([&] { choice = selectComponent(program); })) << c.typed;
        EXPECT_EQ(choice.key, 0);
        EXPECT_EQ(choice.component, c.component) << c.typed;
        EXPECT_EQ(at(14, 65, 3), c.shown) << c.typed;
    }
    keys.press(key::f10);
    ComponentChoice aborted;
    ASSERT_TRUE(runUntilKeysEnd([&] { aborted = selectComponent(program); }));
    EXPECT_EQ(aborted.key, key::f10);
}

}  // namespace
