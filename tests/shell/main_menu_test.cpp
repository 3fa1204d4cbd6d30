#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_front_end.h"
#include "shell/program.h"

namespace {

struct MainMenuTest : ::testing::Test {
    HeadlessFrontEnd frontEnd;
    Program program{frontEnd, ""};

    MainMenuTest() { setColour(true, DisplayKind::Ega); }
    void setColour(bool on, DisplayKind kind) {
        program.state.colourOn = on;
        program.state.displayKind = kind;
        applyColourScheme(program.state);
    }
    std::string row(int r) const { return program.console.screen.rowText(r); }
    std::string at(int r, int col, std::size_t n) const { return row(r).substr(static_cast<std::size_t>(col - 1), n); }
    // Draws the menu and stops it where it waits for a key.
    void drawOnly() { EXPECT_THROW(showMainMenu(program), KeysExhausted); }
};

const std::string rule56(56, '\xCD');

TEST_F(MainMenuTest, LayoutWithoutASystem) {
    drawOnly();
    const std::string expected =
        "\n\n\n"
        "          " + std::string(22, '\xCD') + " MAIN MENU " + std::string(23, '\xCD') + "\n"
        "\n"
        "                    F1  Enter/modify system configuration\n"
        "                    F2  Retrieve a system definition file\n"
        "                    F3  Save present system configuration\n"
        "\n"
        "                    F5  Select fault and perform analysis\n"
        "                    F6  Print system data and analysis results\n"
        "\n"
        "                    F9  Display schematic of present system\n"
        "                    F10 QUIT the program and return to DOS\n"
        "\n"
        "                    Ctrl-F1  Toggle color off\n"
        "                    Ctrl-F2  Change video display (now EGA)\n"
        "\n"
        "          " + rule56 + "\n"
        "                    Press function key for desired option\n"
        "\n\n\n\n\n";
    EXPECT_EQ(screenText(program.console.screen), expected);
    EXPECT_EQ(row(4).substr(10, 56).size(), 56u);

    const TextScreen& s = program.console.screen;
    const ColourScheme& c = program.colours();
    EXPECT_EQ(s.cell(4, 11).fg, c.promptText);
    EXPECT_EQ(s.cell(19, 11).fg, c.promptText);
    EXPECT_EQ(s.cell(6, 21).fg, c.keyLabelText);
    EXPECT_EQ(s.cell(6, 23).fg, c.plainText);
    EXPECT_EQ(s.cell(16, 27).fg, c.keyLabelText);  // the "1" of Ctrl-F1
    EXPECT_EQ(s.cell(16, 28).fg, c.plainText);
    EXPECT_EQ(s.cell(20, 20).fg, c.keyLabelText);
    EXPECT_EQ(s.cell(1, 1).bg, 1);  // blue on a colour EGA
    EXPECT_FALSE(s.cursorVisible());
}

TEST_F(MainMenuTest, CtrlLinesFollowColourAndDisplayKind) {
    struct Case {
        bool colourOn;
        DisplayKind kind;
        std::string colourLine, displayLine;
    };
    const std::vector<Case> cases = {
        {true, DisplayKind::Cga, "Ctrl-F1  Toggle color off", "Ctrl-F2  Change video display (now CGA) "},
        {false, DisplayKind::Ega, "Ctrl-F1  Toggle color on ", "Ctrl-F2  Change video display (now EGA) "},
        {false, DisplayKind::Hercules, "Ctrl-F1  Toggle color on ", "Ctrl-F2  Change video display (now HERC)"},
    };
    for (const Case& c : cases) {
        setColour(c.colourOn, c.kind);
        drawOnly();
        EXPECT_EQ(at(16, 21, c.colourLine.size()), c.colourLine);
        EXPECT_EQ(at(17, 21, c.displayLine.size()), c.displayLine);
    }
}

TEST_F(MainMenuTest, WithASystemTheCtrlLinesVanish) {
    program.state.noSystemDefined = false;
    drawOnly();
    EXPECT_EQ(at(15, 1, 80), std::string(80, ' '));
    EXPECT_EQ(at(16, 11, 56), rule56);
    EXPECT_EQ(at(17, 20, 39), " Press function key for desired option ");
    EXPECT_EQ(row(18), std::string(80, ' '));
    EXPECT_EQ(row(19), std::string(80, ' '));
}

TEST_F(MainMenuTest, KeysMapToChoices) {
    const std::vector<std::pair<int, MainMenuChoice>> cases = {
        {key::f1, MainMenuChoice::EnterModify}, {key::f2, MainMenuChoice::Retrieve},
        {key::f3, MainMenuChoice::Save},        {key::f5, MainMenuChoice::Analyse},
        {key::f6, MainMenuChoice::Print},       {key::f9, MainMenuChoice::Schematic},
        {key::f10, MainMenuChoice::Quit},       {key::ctrlF1, MainMenuChoice::ToggleColour},
        {key::ctrlF2, MainMenuChoice::ChangeDisplay},
    };
    for (auto [scan, choice] : cases) {
        frontEnd.press(scan);
        EXPECT_EQ(showMainMenu(program), choice) << scan;
    }
    EXPECT_EQ(frontEnd.beeps, 0);
}

TEST_F(MainMenuTest, OtherKeysBeepAndReadAgain) {
    const std::vector<int> exitKeysWithoutChoice = {key::f4,     key::f7,     key::f8,     key::up,
                                                    key::down,   key::ctrlF3, key::ctrlF4, key::ctrlF5,
                                                    key::ctrlF9, key::ctrlF10};
    for (bool systemDefined : {false, true}) {
        program.state.noSystemDefined = !systemDefined;
        std::vector<int> keys = exitKeysWithoutChoice;
        if (systemDefined) keys.insert(keys.end(), {key::ctrlF1, key::ctrlF2});
        for (int scan : keys) frontEnd.press(scan);
        frontEnd.type("\r");  // Enter chooses nothing
        frontEnd.type("a");   // the key reader beeps at printable keys itself
        frontEnd.type("\x1b");  // and ignores Esc
        frontEnd.press(key::home);
        frontEnd.press(key::f2);
        frontEnd.beeps = 0;
        EXPECT_EQ(showMainMenu(program), MainMenuChoice::Retrieve);
        EXPECT_EQ(frontEnd.beeps, static_cast<int>(keys.size()) + 3);
    }
}

TEST_F(MainMenuTest, KeysTypedAheadOfTheMenuAreLost) {
    frontEnd.press(key::f1);
    frontEnd.pressAhead(key::f3);
    frontEnd.press(key::f2);
    EXPECT_EQ(showMainMenu(program), MainMenuChoice::EnterModify);
    EXPECT_EQ(showMainMenu(program), MainMenuChoice::Retrieve);
}

TEST_F(MainMenuTest, TheMenuBringsBackTheTextScreen) {
    program.console.enterGraphics(DisplayKind::Ega);
    frontEnd.press(key::f1);
    showMainMenu(program);
    EXPECT_EQ(program.console.mode(), ScreenMode::Text);
}

}  // namespace
