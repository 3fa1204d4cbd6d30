/*
 * Checks that the bytes sent to a terminal reproduce the wanted screen and stay few. Frames come
 * from a TextScreen through textGlyphs or are built directly as a GlyphGrid; ScreenWriter turns
 * each into escape sequences, and VirtualTerminal replays these into a grid that is compared with
 * the frame. Writer and virtual terminal both carry state from frame to frame, so every output
 * must be fed once and in order. Further tests pin the colour codes, the character conversion and
 * upper limits on the bytes per change.
 */
#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/text_screen.h"

namespace {

// Just enough of a terminal to replay what the writer sends: cursor positioning, SGR in the
// 16-colour form, clear, cursor visibility, a scroll region with line feeds and UTF-8 text,
// with autowrap off. A row scrolled in holds junk, so a writer that trusts it is caught.
struct VirtualTerminal {
    GlyphGrid cells{};
    // Positions count from 1, as in the escape sequences, so a cell's index is (row - 1) *
    // kGridColumns + col - 1.
    int row = 1, col = 1;
    // Both margins of the scroll region are inclusive and start out covering the whole grid.
    int top = 1, bottom = kGridRows;
    Glyph pen{};
    bool cursorVisible = true;
    int sgrCount = 0;

    // The two orders swap the red and blue bits, so the table is its own inverse: PC 1 (blue) is
    // ANSI 4, and ANSI 1 (red) is PC 4. Being separate from pcToAnsi, it does not repeat a mistake
    // made there.
    static int pcFromAnsi(int a) {
        static constexpr int back[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return back[a];
    }

    // Applies the parameters from left to right to the pen, which later characters copy. For
    // "0;93;44" the 0 resets, 93 gives 8 + pcFromAnsi(3) = 14 and 44 gives pcFromAnsi(4) = 1:
    // yellow on blue.
    void sgr(const std::string& params) {
        ++sgrCount;
        std::size_t pos = 0;
        // The comparison includes the end position so that an empty parameter string still gets
        // one pass and counts as 0, a reset.
        while (pos <= params.size()) {
            std::size_t end = params.find(';', pos);
            if (end == std::string::npos) end = params.size();
            const int p = params.substr(pos, end - pos).empty() ? 0 : std::stoi(params.substr(pos, end - pos));
            if (p == 0) pen = Glyph{U' ', 7, 0, false};
            else if (p == 5) pen.blink = true;
            else if (p == 25) pen.blink = false;
            else if (p >= 30 && p <= 37) pen.fg = static_cast<uint8_t>(pcFromAnsi(p - 30));
            else if (p >= 90 && p <= 97) pen.fg = static_cast<uint8_t>(8 + pcFromAnsi(p - 90));
            else if (p >= 40 && p <= 47) pen.bg = static_cast<uint8_t>(pcFromAnsi(p - 40));
            else if (p >= 100 && p <= 107) pen.bg = static_cast<uint8_t>(8 + pcFromAnsi(p - 100));
            else ADD_FAILURE() << "unexpected SGR " << p;
            pos = end + 1;
        }
    }

    // Only a line feed on the bottom margin scrolls; elsewhere the cursor moves down and stops at
    // the last row. The column is left alone, so returning to column 1 takes a separate carriage
    // return.
    void lineFeed() {
        if (row != bottom) {
            row = std::min(row + 1, kGridRows);
            return;
        }
        // Since top counts from 1, top * kGridColumns is the start of the region's second row.
        // With margins 1 and 24, rows 2 to 24 move to 1 to 23 and row 24 is then filled with junk.
        // The destination lies before the source, so the overlapping forward copy is sound.
        std::copy(cells.begin() + top * kGridColumns, cells.begin() + bottom * kGridColumns,
                  cells.begin() + (top - 1) * kGridColumns);
        std::fill(cells.begin() + (bottom - 1) * kGridColumns, cells.begin() + bottom * kGridColumns,
                  Glyph{U'#', 3, 5, true});
    }

    // Nothing is remembered about a half-finished sequence or character, so each call needs
    // complete ones. A failed ASSERT leaves only this function; the caller goes on to its own
    // comparison.
    void feed(const std::string& s) {
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char b = static_cast<unsigned char>(s[i]);
            if (b == '\n' || b == '\r') {
                if (b == '\n') lineFeed();
                else col = 1;
                ++i;
                continue;
            }
            if (b == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                // Parameters run up to the first byte from 0x40 to 0x7E, which names the command.
                // In ESC [ 5;10H the parameters are "5;10" and the command is H.
                std::size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
                ASSERT_LT(j, s.size());
                const std::string params = s.substr(i + 2, j - i - 2);
                const char f = s[j];
                // Missing parts default to 1, so a bare H goes to the top left corner.
                if (f == 'H') {
                    const std::size_t semi = params.find(';');
                    row = params.empty() ? 1 : std::stoi(params.substr(0, semi));
                    col = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
                } else if (f == 'C') {
                    col += params.empty() ? 1 : std::stoi(params);
                } else if (f == 'r') {
                    // Without parameters the region becomes the whole grid again. Setting it also
                    // sends the cursor home, as on real terminals, so a writer must position the
                    // cursor anew afterwards.
                    const std::size_t semi = params.find(';');
                    top = params.empty() ? 1 : std::stoi(params.substr(0, semi));
                    bottom = semi == std::string::npos ? kGridRows : std::stoi(params.substr(semi + 1));
                    EXPECT_LT(top, bottom);
                    row = col = 1;
                } else if (f == 'm') {
                    sgr(params);
                } else if (f == 'J') {
                    // Clearing ignores the pen and the parameters and leaves the cursor where it
                    // is.
                    cells.fill(Glyph{U' ', 7, 0, false});
                } else if (params == "?25" && f == 'h') {
                    cursorVisible = true;
                } else if (params == "?25" && f == 'l') {
                    cursorVisible = false;
                } else {
                    // An unknown sequence fails the test instead of being skipped, so a new kind
                    // of output from the writer has to be added here first.
                    ADD_FAILURE() << "unexpected sequence " << params << f;
                }
                i = j + 1;
                continue;
            }
            // The lead byte gives the length and the top bits, and each following byte adds six.
            // E2 95 90 gives 2, 0x15 and 0x10, which combine to 0x2550.
            char32_t cp = b;
            std::size_t len = 1;
            if (b >= 0xF0) { cp = b & 0x07; len = 4; }
            else if (b >= 0xE0) { cp = b & 0x0F; len = 3; }
            else if (b >= 0xC0) { cp = b & 0x1F; len = 2; }
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += len;
            // The position is checked before the store because the writer may have moved the
            // cursor outside the grid, and the index below would then miss the intended cell.
            ASSERT_GE(row, 1);
            ASSERT_LE(row, kGridRows);
            ASSERT_GE(col, 1);
            ASSERT_LE(col, kGridColumns);
            Glyph g = pen;
            g.ch = cp;
            cells[(row - 1) * kGridColumns + col - 1] = g;
            // In the last column the cursor stays put, so another character there would overwrite
            // the cell instead of starting a new row.
            if (col < kGridColumns) ++col;  // autowrap off
        }
    }
};

GlyphGrid uniformGrid(char32_t c = U' ', uint8_t fg = 7, uint8_t bg = 1) {
    GlyphGrid g;
    g.fill(Glyph{c, fg, bg, false});
    return g;
}

// Colours 8 to 15 give the same numbers as 0 to 7: brightness is not part of the result and has to
// be expressed separately, as with 93 instead of 33.
TEST(TerminalColours, PcOrderToAnsiOrder) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pcToAnsi(pc), expected[pc]) << pc;
}

// Every string starts with 0, so it does not depend on the colours before it. The Linux console
// shows a bright foreground as bold: 12 becomes 1 and 31. In the 256-colour mode the cube index is
// 16 + 36r + 6g + b with levels 0 to 5, so #FFFF5F is 16 + 180 + 30 + 1 = 227. Monochrome keeps
// only reverse, bold and blink.
TEST(TerminalColours, SgrForEachColourMode) {
    struct Case {
        ColourMode mode;
        int fg, bg;
        bool blink;
        const char* sgr;
    } cases[] = {
        {ColourMode::Ansi16, 14, 1, false, "0;93;44"},   // yellow on blue
        {ColourMode::Ansi16, 6, 0, false, "0;33;40"},    // brown
        {ColourMode::Ansi16, 4, 3, false, "0;31;46"},    // red on cyan
        {ColourMode::Ansi16, 7, 8, false, "0;37;100"},   // bright background
        {ColourMode::Ansi16, 15, 4, true, "0;5;97;41"},  // blinking
        {ColourMode::LinuxConsole, 14, 1, false, "0;1;33;44"},
        {ColourMode::LinuxConsole, 7, 9, false, "0;37;44"},  // no bright backgrounds there
        {ColourMode::LinuxConsole, 12, 0, true, "0;1;5;31;40"},
        {ColourMode::Colour256, 14, 1, false, "0;38;5;227;48;5;19"},   // #FFFF5F on #0000AF
        {ColourMode::Colour256, 6, 8, false, "0;38;5;130;48;5;240"},   // #AF5F00 on #585858
        {ColourMode::Colour256, 7, 0, true, "0;5;38;5;248;48;5;16"},   // #A8A8A8 on #000000
        {ColourMode::Colour256, 15, 12, false, "0;38;5;231;48;5;203"}, // #FFFFFF on #FF5F5F
        {ColourMode::Truecolor, 6, 1, false, "0;38;2;170;85;0;48;2;0;0;170"},
        {ColourMode::Truecolor, 15, 8, false, "0;38;2;255;255;255;48;2;85;85;85"},
        {ColourMode::Monochrome, 0, 7, false, "0;7"},
        {ColourMode::Monochrome, 15, 0, false, "0;1"},
        {ColourMode::Monochrome, 7, 0, true, "0;5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sgrParameters(c.mode, c.fg, c.bg, c.blink), c.sgr) << c.fg << " on " << c.bg;
}

// Without Unicode, single and double lines fall back to the same ASCII signs and all corners and
// junctions to a plus. Code 0 shows as a space in both forms, and a letter without an ASCII
// equivalent becomes a question mark.
TEST(TerminalCharacters, Cp437AsUnicodeAndAsAscii) {
    struct Case {
        uint8_t cp437;
        char32_t unicode;
        char32_t ascii;
    } cases[] = {
        {179, 0x2502, '|'}, {182, 0x2562, '+'}, {186, 0x2551, '|'}, {187, 0x2557, '+'}, {188, 0x255D, '+'},
        {191, 0x2510, '+'}, {192, 0x2514, '+'}, {196, 0x2500, '-'}, {199, 0x255F, '+'}, {200, 0x255A, '+'},
        {201, 0x2554, '+'}, {205, 0x2550, '-'}, {217, 0x2518, '+'}, {218, 0x250C, '+'}, {219, 0x2588, '#'},
        {'A', 'A', 'A'},    {' ', ' ', ' '},    {0, ' ', ' '},      {0x82, 0xE9, '?'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayChar(c.cp437, true), c.unicode) << int(c.cp437);
        EXPECT_EQ(displayChar(c.cp437, false), c.ascii) << int(c.cp437);
    }
}

// Covers lengths of one, two and three bytes, then the same box character with UTF-8 off, which
// must give a single question mark.
TEST(TerminalCharacters, Utf8Encoding) {
    std::string s;
    appendChar(s, U'A', true);
    appendChar(s, 0xE9, true);
    appendChar(s, 0x2550, true);
    appendChar(s, 0x2550, false);
    EXPECT_EQ(s, "A\xc3\xa9\xe2\x95\x90?");
}

TEST(TerminalCharacters, TextScreenCellsBecomeGlyphs) {
    TextScreen screen;
    // Adding 16 to the foreground asks for blinking: the glyph must come out with colour 14 and
    // the blink flag, not with colour 30.
    screen.setColour(14 + 16, 1);
    screen.locate(3, 5);
    screen.print("\xC9\xCD");
    screen.locate(7, 9, false);
    GlyphGrid grid;
    CursorState cursor;
    textGlyphs(screen, true, grid, cursor);
    // Row 3, column 5 counted from 1 is index 2 * kGridColumns + 4.
    const Glyph& g = grid[2 * kGridColumns + 4];
    EXPECT_EQ(g.ch, char32_t{0x2554});
    EXPECT_EQ(g.fg, 14);
    EXPECT_EQ(g.bg, 1);
    EXPECT_TRUE(g.blink);
    EXPECT_EQ(grid[2 * kGridColumns + 5].ch, char32_t{0x2550});
    EXPECT_EQ(cursor, (CursorState{7, 9, false}));
    textGlyphs(screen, false, grid, cursor);
    EXPECT_EQ(grid[2 * kGridColumns + 4].ch, U'+');
}

// One byte for each of the 25 by 80 cells already makes 2000, hence the lower limit. The upper
// limit leaves room for the three-byte characters of the top row and the control codes, but not
// for a colour code per cell.
TEST(ScreenWriter, FirstPaintThenOnlyChangedCells) {
    ScreenWriter w(ColourMode::Ansi16, true);
    GlyphGrid grid = uniformGrid(U' ', 7, 1);
    for (int c = 0; c < kGridColumns; ++c) grid[c] = Glyph{0x2550, 14, 1, false};
    std::string out;
    w.write(grid, CursorState{5, 10, true}, out);
    EXPECT_GT(out.size(), 2000u);
    EXPECT_LT(out.size(), 6000u);

    // Nothing changed: nothing to send.
    std::string again;
    w.write(grid, CursorState{5, 10, true}, again);
    EXPECT_EQ(again, "");

    // One typed character: a move, the character, the cursor back; no colour code.
    grid[4 * kGridColumns + 9].ch = U'7';
    std::string typed;
    w.write(grid, CursorState{5, 11, true}, typed);
    EXPECT_LT(typed.size(), 30u) << typed;
    EXPECT_NE(typed.find('7'), std::string::npos);
    EXPECT_EQ(typed.find('m'), std::string::npos);
}

TEST(ScreenWriter, ColourCodesOnlyWhenTheyChange) {
    ScreenWriter w(ColourMode::Ansi16, true);
    VirtualTerminal vt;
    GlyphGrid grid = uniformGrid(U'x', 7, 0);
    std::string out;
    w.write(grid, CursorState{}, out);
    vt.feed(out);
    EXPECT_EQ(vt.sgrCount, 2);  // the reset before clearing, then one for the whole screen
    EXPECT_EQ(vt.cells, grid);
}

// The fixed seed makes a failing frame repeatable. Both the writer's record and the virtual
// terminal live through all frames, so an error in one difference stays visible in later
// comparisons.
TEST(ScreenWriter, ReplayedOutputMatchesEveryFrame) {
    // Random edits, frame after frame; the terminal must end up showing each frame exactly.
    std::mt19937 rng(12345);
    ScreenWriter w(ColourMode::Ansi16, true);
    VirtualTerminal vt;
    GlyphGrid grid = uniformGrid();
    const char32_t chars[] = {U'a', U'Z', U' ', 0x2550, 0x2551, 0x2588, U'7', 0xE9};
    for (int frame = 0; frame < 200; ++frame) {
        // Every tenth frame gets 300 edits and the others 0 to 11, so large repaints, small
        // changes and frames without edits can all follow one another.
        const int edits = frame % 10 == 0 ? 300 : static_cast<int>(rng() % 12);
        for (int e = 0; e < edits; ++e) {
            Glyph& g = grid[rng() % grid.size()];
            g.ch = chars[rng() % std::size(chars)];
            if (rng() % 3 == 0) g.fg = static_cast<uint8_t>(rng() % 16);
            if (rng() % 5 == 0) g.bg = static_cast<uint8_t>(rng() % 16);
            if (rng() % 17 == 0) g.blink = !g.blink;
        }
        // Applies to frames 3, 10, 17 and so on. The shift k varies with the frame: 1 at frame 3,
        // 2 at frame 10 and 3 at frame 17. Edits made just before are carried along, so a scroll
        // also has to cope with changed cells.
        if (frame % 7 == 3) {
            // Rows 1..24 move up by one to three rows, as printing past row 24 does.
            const int k = frame % 3 + 1;
            std::copy(grid.begin() + k * kGridColumns, grid.begin() + 24 * kGridColumns, grid.begin());
            for (int r = 24 - k; r < 24; ++r)
                for (int c = 0; c < kGridColumns; ++c)
                    grid[r * kGridColumns + c] = Glyph{chars[rng() % std::size(chars)], 7, 1, false};
        }
        if (frame == 100) w.invalidate();  // e.g. after a resize
        const CursorState cursor{static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1, rng() % 2 == 0};
        std::string out;
        w.write(grid, cursor, out);
        vt.feed(out);
        // Stops at the first mismatch, since later frames build on this one and would mostly
        // repeat the failure.
        ASSERT_EQ(vt.cells, grid) << "frame " << frame;
        ASSERT_EQ(vt.cursorVisible, cursor.visible) << "frame " << frame;
        // A hidden cursor may be left anywhere, so its position counts only while it is visible.
        if (cursor.visible) {
            ASSERT_EQ(vt.row, cursor.row) << "frame " << frame;
            ASSERT_EQ(vt.col, cursor.col) << "frame " << frame;
        }
    }
}

TEST(ScreenWriter, OneFieldChangeCostsAFractionOfAFullPaint) {
    TextScreen screen;
    screen.setColour(15, 1);
    screen.clear();
    for (int r = 2; r <= 22; ++r) {
        screen.locate(r, 3);
        screen.print("Bus name ........ " + std::to_string(r));
        screen.setColour(0, 7);
        screen.locate(r, 30);
        // Ten spaces in the field's own colours form an empty input field. The later "4" uses the
        // same colours, so it changes exactly one cell.
        screen.print("          ");
        screen.setColour(15, 1);
    }
    GlyphGrid grid;
    CursorState cursor;
    textGlyphs(screen, true, grid, cursor);
    ScreenWriter w(ColourMode::Ansi16, true);
    std::string full;
    w.write(grid, cursor, full);

    screen.setColour(0, 7);
    screen.locate(12, 30);
    screen.print("4");
    textGlyphs(screen, true, grid, cursor);
    std::string change;
    w.write(grid, cursor, change);
    EXPECT_LT(change.size(), 100u);
    // Multiplying instead of dividing avoids rounding: the change must cost less than a fiftieth
    // of the full paint.
    EXPECT_LT(change.size() * 50, full.size());
}

TEST(ScreenWriter, AReportScrollingPastCostsAboutALinePerScroll) {
    // Lines printed at the bottom scroll rows 1..24 and leave the key line on row 25 alone.
    TextScreen screen;
    screen.setColour(15, 1);
    screen.clear();
    screen.setColour(0, 3);
    screen.locate(25, 1);
    screen.print(" F10 Return");
    screen.setColour(15, 1);
    screen.locate(1, 1);
    ScreenWriter w(ColourMode::Ansi16, true);
    VirtualTerminal vt;
    GlyphGrid grid;
    CursorState cursor;
    std::size_t scrolledBytes = 0;
    int scrolls = 0;
    for (int line = 1; line <= 60; ++line) {
        screen.printLine("  " + std::to_string(line) + "   BUS " + std::to_string(line * 37 % 101) +
                         "      13.800    0.000   " + std::string(static_cast<std::size_t>(line % 9), '*'));
        textGlyphs(screen, true, grid, cursor);
        std::string out;
        w.write(grid, cursor, out);
        vt.feed(out);
        // The row scrolled in holds junk on the virtual terminal, so this comparison also fails if
        // the writer leaves out the blanks of the new line.
        ASSERT_EQ(vt.cells, grid) << "line " << line;
        if (line > 24) {
            scrolledBytes += out.size();
            ++scrolls;
            // The region must end at row 24, or the key line on row 25 would move with the report.
            EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << "line " << line;
        }
    }
    // A repaint of rows 1..24 would cost well over a thousand bytes a scroll; one new line
    // of up to 80 cells, the scroll and the cursor cost under 200.
    EXPECT_LT(scrolledBytes / static_cast<std::size_t>(scrolls), 200u);
}

TEST(ScreenWriter, NoScrollWhenRowsStayInPlace) {
    // A form whose rows look alike: a change of one field is no scroll.
    GlyphGrid grid = uniformGrid(U'.', 7, 1);
    ScreenWriter w(ColourMode::Ansi16, true);
    std::string out;
    w.write(grid, CursorState{}, out);
    grid[10 * kGridColumns + 5].ch = U'X';
    std::string change;
    w.write(grid, CursorState{}, change);
    // The letter r ends the sequence that sets a scroll region. The grid holds only dots and one
    // X, so an r could not come from the text.
    EXPECT_EQ(change.find('r'), std::string::npos) << change;
    EXPECT_LT(change.size(), 20u);
}

TEST(ScreenWriter, AsciiTerminalGetsNoMultibyteCharacters) {
    ScreenWriter w(ColourMode::Ansi16, false);
    GlyphGrid grid = uniformGrid(0x2550);
    std::string out;
    w.write(grid, CursorState{}, out);
    // Every byte of a multibyte UTF-8 character is 0x80 or above, so checking single bytes is
    // enough.
    for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

}  // namespace
