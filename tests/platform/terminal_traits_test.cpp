#include "platform/terminal/terminal_traits.h"

#include <gtest/gtest.h>

namespace {

TerminalEnvironment terminal(const char* term, const char* colorTerm = "") {
    TerminalEnvironment e;
    e.outputIsTerminal = true;
    e.term = term;
    e.colorTerm = colorTerm;
    e.locale = "C.UTF-8";
    return e;
}

TEST(AdapterProbe, ClassFromTheTerminal) {
    struct Case {
        TerminalEnvironment env;
        AdapterClass expected;
    };
    TerminalEnvironment none = terminal("xterm");
    none.outputIsTerminal = false;
    TerminalEnvironment noColor = terminal("xterm-256color");
    noColor.noColor = true;
    const Case cases[] = {
        {none, AdapterClass::MonochromeText},
        {terminal(""), AdapterClass::MonochromeText},
        {terminal("dumb"), AdapterClass::MonochromeText},
        {terminal("xterm"), AdapterClass::VgaColour},
        {terminal("xterm-256color"), AdapterClass::VgaColour},
        {terminal("linux"), AdapterClass::VgaColour},
        {terminal("screen"), AdapterClass::VgaColour},
        {terminal("screen.xterm-256color"), AdapterClass::VgaColour},
        {terminal("tmux-256color"), AdapterClass::VgaColour},
        {terminal("rxvt-unicode"), AdapterClass::VgaColour},
        {terminal("xterm-kitty"), AdapterClass::VgaColour},
        {terminal("vt100"), AdapterClass::VgaMonochrome},
        {terminal("vt220"), AdapterClass::VgaMonochrome},
        {terminal("vt100", "truecolor"), AdapterClass::VgaColour},
        {terminal("xterm-mono"), AdapterClass::VgaMonochrome},
        {noColor, AdapterClass::VgaMonochrome},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyAdapter(c.env), c.expected) << "TERM=" << c.env.term;
}

TEST(TerminalTraits, ColourModeAndLocale) {
    EXPECT_EQ(colourModeFor(terminal("linux"), AdapterClass::VgaColour), ColourMode::LinuxConsole);
    EXPECT_EQ(colourModeFor(terminal("xterm-256color", "truecolor"), AdapterClass::VgaColour), ColourMode::Truecolor);
    EXPECT_EQ(colourModeFor(terminal("xterm", "24bit"), AdapterClass::VgaColour), ColourMode::Truecolor);
    EXPECT_EQ(colourModeFor(terminal("xterm"), AdapterClass::VgaColour), ColourMode::Ansi16);
    EXPECT_EQ(colourModeFor(terminal("xterm-kitty"), AdapterClass::VgaColour), ColourMode::Truecolor);
    EXPECT_EQ(colourModeFor(terminal("xterm-256color"), AdapterClass::VgaColour), ColourMode::Colour256);
    EXPECT_EQ(colourModeFor(terminal("tmux-256color"), AdapterClass::VgaColour), ColourMode::Colour256);
    TerminalEnvironment xterm = terminal("xterm");  // xterm as Debian starts it: TERM=xterm
    xterm.xterm = true;
    EXPECT_EQ(colourModeFor(xterm, AdapterClass::VgaColour), ColourMode::Colour256);
    TerminalEnvironment mlterm = terminal("xterm");
    mlterm.mlterm = true;
    EXPECT_EQ(colourModeFor(mlterm, AdapterClass::VgaColour), ColourMode::Colour256);
    TerminalEnvironment screenInXterm = terminal("screen");
    screenInXterm.xterm = true;  // inherited from the terminal screen was started in
    EXPECT_EQ(colourModeFor(screenInXterm, AdapterClass::VgaColour), ColourMode::Ansi16);
    xterm.noColor = true;
    EXPECT_EQ(colourModeFor(xterm, classifyAdapter(xterm)), ColourMode::Monochrome);
    EXPECT_EQ(colourModeFor(terminal("vt100"), AdapterClass::VgaMonochrome), ColourMode::Monochrome);

    TerminalEnvironment e = terminal("xterm");
    for (const char* locale : {"C.UTF-8", "en_US.utf8", "de_DE.UTF-8"}) {
        e.locale = locale;
        EXPECT_TRUE(localeIsUtf8(e)) << locale;
        EXPECT_EQ(artStyleFor(e), ArtStyle::Braille);
    }
    for (const char* locale : {"C", "POSIX", "", "en_US.ISO-8859-1"}) {
        e.locale = locale;
        EXPECT_FALSE(localeIsUtf8(e)) << locale;
        EXPECT_EQ(artStyleFor(e), ArtStyle::Ascii);
    }
    EXPECT_EQ(artStyleFor(terminal("linux")), ArtStyle::Blocks);
}

TEST(TerminalTraits, RxvtKeysOnlyStraightFromRxvt) {
    EXPECT_TRUE(keysFromRxvt(terminal("rxvt-unicode-256color")));
    EXPECT_TRUE(keysFromRxvt(terminal("rxvt")));
    EXPECT_FALSE(keysFromRxvt(terminal("linux")));
    EXPECT_FALSE(keysFromRxvt(terminal("xterm-256color")));
    TerminalEnvironment inTmux = terminal("rxvt-unicode");
    inTmux.insideTmux = true;  // tmux sends its own key codes, whatever TERM says
    EXPECT_FALSE(keysFromRxvt(inTmux));
}

TEST(TerminalTraits, AltDigitsOnlyWithoutAMultiplexer) {
    EXPECT_TRUE(altDigitsAreFunctionKeys(terminal("xterm-256color")));
    EXPECT_TRUE(altDigitsAreFunctionKeys(terminal("linux")));
    EXPECT_FALSE(altDigitsAreFunctionKeys(terminal("screen-256color")));
    EXPECT_FALSE(altDigitsAreFunctionKeys(terminal("tmux-256color")));
    TerminalEnvironment inTmux = terminal("xterm-256color");
    inTmux.insideTmux = true;
    EXPECT_FALSE(altDigitsAreFunctionKeys(inTmux));
}

TEST(TerminalTraits, EightBitAltDigitsOnlyFromXterm) {
    // xterm says who it is with XTERM_VERSION; TERM=xterm alone is any terminal at all.
    TerminalEnvironment xterm = terminal("xterm");
    EXPECT_FALSE(altDigitsAreEightBit(xterm));
    xterm.xterm = true;
    EXPECT_TRUE(altDigitsAreEightBit(xterm));
    EXPECT_TRUE(keyboardTraitsFor(xterm).eightBitAltDigits);
    EXPECT_FALSE(altDigitsAreEightBit(terminal("xterm-kitty")));
    TerminalEnvironment inTmux = xterm;
    inTmux.insideTmux = true;
    EXPECT_FALSE(altDigitsAreEightBit(inTmux));
}

TEST(TerminalTraits, PictureKindFromTheEnvironment) {
    EXPECT_EQ(pictureFromEnvironment(terminal("xterm-kitty")).kind, PictureKind::Kitty);
    TerminalEnvironment kitty = terminal("xterm-256color");
    kitty.kittyWindow = true;
    EXPECT_EQ(pictureFromEnvironment(kitty).kind, PictureKind::Kitty);
    TerminalEnvironment wez = terminal("xterm-256color");
    wez.termProgram = "WezTerm";
    EXPECT_EQ(pictureFromEnvironment(wez).kind, PictureKind::Kitty);
    TerminalEnvironment ghostty = terminal("xterm-ghostty");
    EXPECT_EQ(pictureFromEnvironment(ghostty).kind, PictureKind::Kitty);

    // tmux and screen drop image sequences, whatever the outer terminal is.
    TerminalEnvironment tmux = terminal("xterm-kitty");
    tmux.insideTmux = true;
    EXPECT_EQ(pictureFromEnvironment(tmux).kind, PictureKind::Art);
    EXPECT_FALSE(pictureFromEnvironment(tmux).askDeviceAttributes);
    EXPECT_EQ(pictureFromEnvironment(terminal("screen-256color")).kind, PictureKind::Art);
    EXPECT_FALSE(pictureFromEnvironment(terminal("screen-256color")).askDeviceAttributes);
    EXPECT_EQ(pictureFromEnvironment(terminal("linux")).kind, PictureKind::Art);

    if (sixelAvailable()) {
        EXPECT_EQ(pictureFromEnvironment(terminal("foot")).kind, PictureKind::Sixel);
        EXPECT_EQ(pictureFromEnvironment(terminal("mlterm")).kind, PictureKind::Sixel);
        const PictureChoice xterm = pictureFromEnvironment(terminal("xterm"));
        EXPECT_EQ(xterm.kind, PictureKind::Art);
        EXPECT_TRUE(xterm.askDeviceAttributes);
    }
}

TEST(TerminalTraits, CellSizeReply) {
    int width = 0, height = 0;
    EXPECT_TRUE(cellSizeReply("\x1b[6;19;10t", width, height));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 19);
    EXPECT_TRUE(cellSizeReply("ab\x1b[6;13;6t", width, height));  // after keys typed meanwhile
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 13);
    for (const char* junk : {"", "\x1b[6;19t", "\x1b[4;475;800t", "\x1b[6;0;0t", "\x1b[6;19;10", "\x1b[6;99999;10t"}) {
        width = height = 7;
        EXPECT_FALSE(cellSizeReply(junk, width, height)) << std::string(junk).substr(1);
        EXPECT_EQ(width, 7);
    }
}

TEST(TerminalTraits, DeviceAttributesReply) {
    EXPECT_TRUE(deviceAttributesListSixel("\x1b[?62;4;6c"));
    EXPECT_TRUE(deviceAttributesListSixel("\x1b[?63;1;2;4;6;9;15;22c"));
    EXPECT_FALSE(deviceAttributesListSixel("\x1b[?64;1;2;6;9;15;18;21;22c"));
    EXPECT_FALSE(deviceAttributesListSixel("\x1b[?4c"));  // 4 as the terminal class is no feature
    EXPECT_FALSE(deviceAttributesListSixel("\x1b[?1;2c"));
    EXPECT_FALSE(deviceAttributesListSixel("\x1b[?62;44c"));
    EXPECT_FALSE(deviceAttributesListSixel("\x1b[?62;4"));  // cut short
    EXPECT_FALSE(deviceAttributesListSixel("garbage"));
    EXPECT_EQ(deviceAttributesReplyLength("\x1b[?6cabc"), 5u);
    EXPECT_EQ(deviceAttributesReplyLength("\x1b[?6"), 0u);
}

}  // namespace
