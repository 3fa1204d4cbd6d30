#include "platform/text_screen.h"

#include <gtest/gtest.h>

TEST(TextScreen, PrintEndingTheLineMovesToColumnOneOfTheNextRow) {
    TextScreen s;
    s.locate(3, 10);
    s.printLine("abc");
    EXPECT_EQ(s.rowText(3).substr(9, 3), "abc");
    EXPECT_EQ(s.cursorRow(), 4);
    EXPECT_EQ(s.cursorColumn(), 1);
    s.print("de");
    EXPECT_EQ(s.cursorRow(), 4);
    EXPECT_EQ(s.cursorColumn(), 3);
}

TEST(TextScreen, TextPastColumn80ContinuesOnTheNextRow) {
    TextScreen s;
    s.locate(5, 78);
    s.print("12345");
    EXPECT_EQ(s.rowText(5).substr(77), "123");
    EXPECT_EQ(s.rowText(6).substr(0, 2), "45");
    EXPECT_EQ(s.cursorRow(), 6);
    EXPECT_EQ(s.cursorColumn(), 3);
}

TEST(TextScreen, FillingColumn80LeavesTheCursorPendingWithoutScrolling) {
    TextScreen s;
    s.locate(24, 1);
    s.print("top?");
    s.locate(24, 71);
    s.print("0123456789");
    EXPECT_EQ(s.rowText(24).substr(70), "0123456789");
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(s.cursorColumn(), 80);
    EXPECT_EQ(s.rowText(24).substr(0, 4), "top?");  // nothing scrolled
    // A line end now only moves to the next row once; on row 24 that scrolls.
    s.locate(10, 71);
    s.print("0123456789", true);
    EXPECT_EQ(s.cursorRow(), 11);
    EXPECT_EQ(s.cursorColumn(), 1);
}

TEST(TextScreen, LineEndOnRow24ScrollsRows1To24AndLeavesRow25) {
    TextScreen s;
    s.locate(1, 1);
    s.print("first");
    s.locate(2, 1);
    s.print("second");
    s.locate(25, 1);
    s.print("key line");
    s.locate(24, 1);
    s.printLine("bottom");
    EXPECT_EQ(s.rowText(1).substr(0, 6), "second");
    EXPECT_EQ(s.rowText(23).substr(0, 6), "bottom");
    EXPECT_EQ(s.rowText(24), std::string(80, ' '));
    EXPECT_EQ(s.rowText(25).substr(0, 8), "key line");
    EXPECT_EQ(s.cursorRow(), 24);
    EXPECT_EQ(s.cursorColumn(), 1);
}

TEST(TextScreen, CellsCarryTheColoursTheyWerePrintedIn) {
    TextScreen s;
    s.setColour(14, 1);
    s.clear();
    EXPECT_EQ(s.cell(25, 80).bg, 1);
    s.setColour(4 + 16, 3);
    s.locate(2, 2, false);
    s.print("x");
    EXPECT_EQ(s.cell(2, 2).fg, 20);
    EXPECT_EQ(s.cell(2, 2).bg, 3);
    EXPECT_EQ(s.charAt(2, 2), 'x');
    EXPECT_FALSE(s.cursorVisible());
    EXPECT_EQ(s.cell(2, 3).fg, 14);
}

TEST(TextScreen, MoveToColumnStaysOnTheRow) {
    TextScreen s;
    s.locate(7, 30);
    s.moveToColumn(5);
    s.print("z");
    EXPECT_EQ(s.charAt(7, 5), 'z');
}
