/*
 * Draws on in-memory GraphicsScreen objects and checks the outcome by reading back pixel values,
 * shown colours, text cells and the version counter. Each test builds its own screen, and many
 * draw without calling enter(), relying on a new screen already being the 640x350 one with sixteen
 * colours and 8x14 cells. Colours, clip window and cursor persist from call to call, so the order
 * of calls within a test matters; enter() wipes them along with the picture. Checks on the dots of
 * a character depend on an installed console font and are skipped without one, while the recorded
 * text cells are checked either way.
 */
#include "platform/graphics_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/bitmap_font.h"
#include "platform/headless/headless_front_end.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Counts stored pixel values other than 0, not shown colours, so a coloured background adds
// nothing and drawing in colour 0 lowers the count. Where shapes overlap, a pixel counts once,
// which lets tests compare the total with an exact area.
int litCount(const GraphicsScreen& g) {
    int n = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) n += g.pixel(x, y) != 0;
    return n;
}

TEST(GraphicsScreen, ModesHaveTheirSizesCellsAndAspect) {
    struct Case {
        DisplayKind kind;
        int w, h, cw, ch;
        double aspect;
    };
    // The aspect is height / width * 4/3, for example 350 / 640 * 4/3 = 0.72917. The figures are
    // rounded to five decimals, hence the tolerance of 5e-6 below.
    for (Case c : {Case{DisplayKind::Cga, 640, 200, 8, 8, 0.41667},
                   Case{DisplayKind::Ega, 640, 350, 8, 14, 0.72917},
                   Case{DisplayKind::Hercules, 720, 348, 9, 14, 0.64444}}) {
        GraphicsScreen g;
        g.enter(c.kind);
        EXPECT_EQ(g.width(), c.w);
        EXPECT_EQ(g.height(), c.h);
        EXPECT_EQ(g.cellWidth(), c.cw);
        EXPECT_EQ(g.cellHeight(), c.ch);
        EXPECT_NEAR(g.aspect(), c.aspect, 5e-6);
        EXPECT_EQ(g.foreground(), 15);
    }
}

TEST(GraphicsScreen, ColoursInSixteenAndTwoColourModes) {
    GraphicsScreen g;
    g.enter(DisplayKind::Ega);
    g.setPixel(1, 1, 17);
    g.setPixel(2, 1, 4);
    g.setPixel(3, 1, -1);
    EXPECT_EQ(g.pixel(1, 1), 15);  // above 15 is drawn as 15
    EXPECT_EQ(g.pixel(2, 1), 4);
    EXPECT_EQ(g.pixel(3, 1), 15);  // default colour: white after entering the mode
    g.setColour(14, 1);
    g.setPixel(4, 1, -1);
    EXPECT_EQ(g.pixel(4, 1), 14);
    EXPECT_EQ(g.shownColour(0, 0), 1);  // pixel value 0 shows as the background
    EXPECT_EQ(g.shownColour(4, 1), 14);

    // The same screen is used again, so the colours 14 and 1 set above must not survive enter(): a
    // lit pixel has to show as 15 and an unlit one as 0. Two-colour modes store only 0 or 1, so 17
    // becomes 1 here and not 15.
    for (DisplayKind kind : {DisplayKind::Cga, DisplayKind::Hercules}) {
        g.enter(kind);
        g.setPixel(1, 1, 17);
        g.setPixel(2, 1, 1);
        g.setPixel(3, 1, 0);
        EXPECT_EQ(g.pixel(1, 1), 1);
        EXPECT_EQ(g.pixel(2, 1), 1);
        EXPECT_EQ(g.pixel(3, 1), 0);
        EXPECT_EQ(g.shownColour(1, 1), 15);
        EXPECT_EQ(g.shownColour(3, 1), 0);
    }
}

TEST(GraphicsScreen, EnteringAModeClearsEverything) {
    GraphicsScreen g;
    // Leaves something behind in each kind of state before the mode is entered. The old clip
    // window starts at 10,10, so the pixel set at 0,0 at the end would be lost if that window were
    // still in force.
    g.setColour(14, 1);
    g.setClip(10, 10, 20, 20);
    g.filledRectangle(0, 0, 639, 349, 3);
    g.locate(2, 2);
    g.print("X");
    g.enter(DisplayKind::Ega);
    EXPECT_EQ(litCount(g), 0);
    EXPECT_EQ(g.textCell(2, 2).ch, 0);
    EXPECT_EQ(g.foreground(), 15);
    EXPECT_EQ(g.background(), 0);
    g.setPixel(0, 0, 2);  // the clip window is the whole screen again
    EXPECT_EQ(g.pixel(0, 0), 2);
}

TEST(GraphicsScreen, LineIncludesBothEndsInAnyDirection) {
    GraphicsScreen g;
    g.line(10, 20, 30, 25, 2);
    EXPECT_EQ(g.pixel(10, 20), 2);
    EXPECT_EQ(g.pixel(30, 25), 2);
    // Columns 10 to 30 inclusive make 21; a line that dropped an end or doubled a pixel at a step
    // would change the count.
    EXPECT_EQ(litCount(g), 21);  // one pixel per column of the longer axis
    g.line(50, 40, 50, 30, 3);   // drawn upwards
    for (int y = 30; y <= 40; ++y) EXPECT_EQ(g.pixel(50, y), 3) << y;
    EXPECT_EQ(g.pixel(50, 29), 0);
    EXPECT_EQ(g.pixel(50, 41), 0);
}

TEST(GraphicsScreen, LineStyleMaskRepeatsEverySixteenPixels) {
    GraphicsScreen g;
    // Forty pixels run through the 16-bit mask two and a half times, so the restarts at x 16 and x
    // 32 are covered as well.
    g.line(0, 5, 39, 5, 7, 0x3333);
    // 0x3333 from its most significant bit: off off on on, repeated.
    for (int x = 0; x < 40; ++x) EXPECT_EQ(g.pixel(x, 5), (x % 4 >= 2) ? 7 : 0) << x;
    g.line(0, 6, 39, 6, 7, 0x8000);  // one dot every 16 pixels
    for (int x = 0; x < 40; ++x) EXPECT_EQ(g.pixel(x, 6), x % 16 == 0 ? 7 : 0) << x;
}

TEST(GraphicsScreen, RectangleOutlineAndFilled) {
    GraphicsScreen g;
    g.rectangle(30, 20, 10, 10, 5);  // corners in any order
    EXPECT_EQ(g.pixel(10, 10), 5);
    EXPECT_EQ(g.pixel(30, 20), 5);
    EXPECT_EQ(g.pixel(20, 10), 5);
    EXPECT_EQ(g.pixel(10, 15), 5);
    EXPECT_EQ(g.pixel(30, 15), 5);
    EXPECT_EQ(g.pixel(20, 15), 0);  // hollow
    // The outline is 21 wide and 11 high: two full rows of 21, plus two sides of 9 because the
    // corners already belong to the rows.
    EXPECT_EQ(litCount(g), 2 * 21 + 2 * 9);

    g.filledRectangle(100, 100, 102, 103, 6);
    EXPECT_EQ(g.pixel(101, 101), 6);
    EXPECT_EQ(g.pixel(102, 103), 6);
    EXPECT_EQ(g.pixel(103, 103), 0);
    EXPECT_EQ(g.pixel(100, 99), 0);
    // The 60 pixels of the outline are still there; the filled block adds 3 columns by 4 rows.
    EXPECT_EQ(litCount(g), 60 + 12);
}

TEST(GraphicsScreen, CircleExtremesUseTheAspectFactor) {
    for (DisplayKind kind : {DisplayKind::Cga, DisplayKind::Ega, DisplayKind::Hercules}) {
        GraphicsScreen g;
        g.enter(kind);
        const int cx = 200, cy = 100, r = 40;
        // Only the vertical radius is scaled. For r = 40 it rounds to 17 on Cga, 29 on Ega and 26
        // on Hercules.
        const int ry = int(std::lround(r * g.aspect()));
        g.circle(cx, cy, r, 1);
        EXPECT_EQ(g.pixel(cx + r, cy), 1);
        EXPECT_EQ(g.pixel(cx - r, cy), 1);
        EXPECT_EQ(g.pixel(cx, cy - ry), 1);
        EXPECT_EQ(g.pixel(cx, cy + ry), 1);
        EXPECT_EQ(g.pixel(cx + r + 1, cy), 0);
        EXPECT_EQ(g.pixel(cx, cy - ry - 1), 0);
        EXPECT_EQ(g.pixel(cx, cy), 0);
        // No gaps: every column across the circle is lit above and below the centre.
        for (int x = cx - r; x <= cx + r; ++x) {
            int above = 0, below = 0;
            for (int y = cy - ry; y < cy; ++y) above += g.pixel(x, y) != 0;
            for (int y = cy + 1; y <= cy + ry; ++y) below += g.pixel(x, y) != 0;
            // The leftmost and rightmost columns are exempt because the curve may touch them only
            // on the centre row, which neither loop counts.
            EXPECT_TRUE((above > 0 && below > 0) || x == cx - r || x == cx + r) << x;
        }
    }
}

TEST(GraphicsScreen, ArcRunsCounterclockwiseFromStartToEnd) {
    GraphicsScreen g;
    const int cx = 300, cy = 150, r = 20;
    const int ry = int(std::lround(r * g.aspect()));  // 15 on the Ega screen
    ASSERT_EQ(ry, 15);
    // Angles are in radians from the rightmost point. Counterclockwise is meant as seen on the
    // screen, where y grows downwards, so 0 to pi passes through cy - ry.
    g.arc(cx, cy, r, 4, 0.0, kPi);  // the upper half
    EXPECT_EQ(g.pixel(cx + r, cy), 4);
    EXPECT_EQ(g.pixel(cx - r, cy), 4);
    EXPECT_EQ(g.pixel(cx, cy - ry), 4);
    EXPECT_EQ(g.pixel(cx, cy + ry), 0);
    for (int y = cy + 1; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) ASSERT_EQ(g.pixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(g.pixel(cx, cy), 0);  // no radius lines

    // An end angle below the start wraps through zero: from 3pi/2 over 0 to pi/2.
    g.enter(DisplayKind::Ega);
    g.arc(cx, cy, r, 4, 1.5 * kPi, 0.5 * kPi);
    EXPECT_EQ(g.pixel(cx + r, cy), 4);
    EXPECT_EQ(g.pixel(cx, cy - ry), 4);
    EXPECT_EQ(g.pixel(cx, cy + ry), 4);
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < cx; ++x) ASSERT_EQ(g.pixel(x, y), 0) << x << "," << y;

    // A full turn, however the angles are written, draws the whole circle.
    for (auto [start, end] : {std::pair{0.0, 2 * kPi}, {kPi, 3 * kPi}, {-kPi / 2, 1.5 * kPi}}) {
        g.enter(DisplayKind::Ega);
        // The two angles of each pair lie 2 pi apart and would coincide once reduced to a single
        // turn, so a full circle has to be told apart from an arc of no length.
        g.arc(cx, cy, r, 4, start, end);
        EXPECT_EQ(g.pixel(cx + r, cy), 4) << start;
        EXPECT_EQ(g.pixel(cx - r, cy), 4) << start;
        EXPECT_EQ(g.pixel(cx, cy - ry), 4) << start;
        EXPECT_EQ(g.pixel(cx, cy + ry), 4) << start;
    }
}

TEST(GraphicsScreen, ClipWindowLimitsEveryPrimitiveButNotText) {
    GraphicsScreen g;
    g.setClip(120, 60, 100, 50);  // corners in any order, absolute coordinates
    g.filledRectangle(0, 0, 639, 349, 2);
    // The window covers x 100..120 and y 50..60, both ends included, which gives 21 by 11 pixels.
    // The shapes drawn next lie wholly outside it, so the count must stay the same.
    EXPECT_EQ(litCount(g), 21 * 11);
    EXPECT_EQ(g.pixel(100, 50), 2);
    EXPECT_EQ(g.pixel(120, 60), 2);
    EXPECT_EQ(g.pixel(99, 50), 0);
    EXPECT_EQ(g.pixel(121, 60), 0);
    g.line(0, 0, 300, 0, 3);
    g.circle(300, 300, 30, 3);
    g.setPixel(5, 5, 3);
    EXPECT_EQ(litCount(g), 21 * 11);

    g.setColour(3, 0);
    g.locate(1, 1);
    g.print("\xDB");  // a full block, outside the clip window
    if (consoleFont(14)) {
        EXPECT_EQ(g.pixel(0, 5), 3);
    }
    EXPECT_EQ(g.textCell(1, 1).ch, 0xDB);

    g.resetClip();
    g.setPixel(5, 5, 3);
    EXPECT_EQ(g.pixel(5, 5), 3);
}

TEST(GraphicsScreen, SavedPixelsArePutBackAtTheSamePlace) {
    GraphicsScreen g;
    g.filledRectangle(10, 10, 20, 20, 6);
    // The block takes a margin of two pixels around the square, and the cross hair ends exactly on
    // the block's edges. Putting it back must therefore also restore the empty margin, leaving the
    // 11 by 11 square.
    PixelBlock block = g.save(8, 8, 22, 22);
    g.line(8, 15, 22, 15, 12);  // a cross hair over the picture
    g.line(15, 8, 15, 22, 12);
    g.setClip(0, 0, 1, 1);  // put ignores the clip window
    g.put(block);
    EXPECT_EQ(g.pixel(15, 15), 6);
    EXPECT_EQ(g.pixel(8, 15), 0);
    EXPECT_EQ(g.pixel(22, 15), 0);
    EXPECT_EQ(litCount(g), 121);

    // A block reaching off the screen keeps and restores only its part on the screen.
    g.resetClip();
    g.filledRectangle(630, 340, 639, 349, 9);
    PixelBlock corner = g.save(630, 340, 700, 400);
    // Erases more than was saved, so x 629 must stay empty after the put while the corner returns.
    g.filledRectangle(600, 300, 639, 349, 0);
    g.put(corner);
    EXPECT_EQ(g.pixel(639, 349), 9);
    EXPECT_EQ(g.pixel(629, 349), 0);
    g.put(PixelBlock{});  // nothing saved: nothing happens
}

TEST(GraphicsScreen, TextIsDrawnInItsCellAndRecorded) {
    GraphicsScreen g;
    g.setColour(14, 1);
    g.locate(2, 3);
    // The literal is split because a hex escape takes in all hex digits that follow, and 'A' is
    // one of them.
    g.print("\xDB" "A");
    EXPECT_EQ(g.textCell(2, 3).ch, 0xDB);
    EXPECT_EQ(g.textCell(2, 3).fg, 14);
    EXPECT_EQ(g.textCell(2, 4).ch, 'A');
    EXPECT_EQ(g.textCell(2, 5).ch, 0);
    EXPECT_EQ(g.textCell(0, 0).ch, 0);  // outside the grid: an empty cell
    if (!consoleFont(14)) GTEST_SKIP() << "console font not installed";
    // The full block covers its 8x14 cell: x 16..23, y 14..27.
    for (int y = 14; y <= 27; ++y)
        for (int x = 16; x <= 23; ++x) EXPECT_EQ(g.pixel(x, y), 14) << x << "," << y;
    EXPECT_EQ(g.pixel(15, 20), 0);
    EXPECT_EQ(g.pixel(16, 13), 0);
    EXPECT_EQ(g.pixel(16, 28), 0);
    int inA = 0;
    for (int y = 14; y <= 27; ++y)
        for (int x = 24; x <= 31; ++x) inA += g.pixel(x, y) == 14;
    // The cell has 112 dots; the loose bounds rule out a blank or solid cell without depending on
    // the font's exact letter shape.
    EXPECT_GT(inA, 10);
    EXPECT_LT(inA, 60);
}

TEST(GraphicsScreen, NineDotCellsExtendOnlyLineDrawingCharacters) {
    GraphicsScreen g;
    g.enter(DisplayKind::Hercules);
    g.locate(1, 1);
    g.print("\xC4\xDB\xB3");  // horizontal line, full block (both extend), vertical line
    EXPECT_EQ(g.textCell(1, 3).ch, 0xB3);
    if (!consoleFont(14)) GTEST_SKIP() << "console font not installed";
    // The row of the horizontal line depends on the font, so it is looked up in column 0 first.
    // The three cells start at x 0, 9 and 18, which puts their ninth columns at 8, 17 and 26.
    int lineRow = -1;
    for (int y = 0; y < 14; ++y)
        if (g.pixel(0, y)) lineRow = y;
    ASSERT_GE(lineRow, 0);
    EXPECT_EQ(g.pixel(8, lineRow), 1);   // the ninth column repeats the eighth
    EXPECT_EQ(g.pixel(17, 0), 1);        // the block spans x 9..17
    for (int y = 0; y < 14; ++y) EXPECT_EQ(g.pixel(26, y), 0);  // the bar's ninth column
}

TEST(GraphicsScreen, TextRunsOnToTheNextRowAndStopsAtTheBottom) {
    GraphicsScreen g;
    g.locate(1, 79);
    g.print("abc");
    EXPECT_EQ(g.textCell(1, 80).ch, 'b');
    EXPECT_EQ(g.textCell(2, 1).ch, 'c');
    g.locate(25, 80);
    g.print("xyz");  // no row 26: the rest is dropped
    EXPECT_EQ(g.textCell(25, 80).ch, 'x');
}

TEST(GraphicsScreen, VersionGrowsOnEveryChange) {
    GraphicsScreen g;
    uint64_t v = g.version();
    g.setPixel(1, 1, 1);
    EXPECT_GT(g.version(), v);
    v = g.version();
    // Puts back exactly what is already there: the version must grow even though no pixel changes.
    g.put(g.save(0, 0, 3, 3));
    EXPECT_GT(g.version(), v);
    v = g.version();
    g.print("x");
    EXPECT_GT(g.version(), v);
}

TEST(GraphicsScreen, AbsurdGeometryNeitherCrashesNorDraws) {
    GraphicsScreen g;
    g.line(-2000000000, -2000000000, -1999999990, -1999999999, 2);
    // Converting 1e300 or NAN to int is undefined in C++, so such values must be turned away while
    // still floating point.
    g.circle(1e300, NAN, 5, 2);
    g.arc(100, 100, 1e12, 2, 0, kPi);
    g.arc(100, 100, 10, 2, INFINITY, 1);
    // With the font installed, a position quietly moved to row 1, column 1 would light dots and
    // fail the count below.
    g.locate(-5, 1000);
    g.print("x");
    g.filledRectangle(-100, -100, -50, -50, 2);
    EXPECT_EQ(litCount(g), 0);
}

TEST(GraphicsScreen, FramebufferIsWrittenAsPng) {
    GraphicsScreen g;
    g.setColour(14, 1);
    g.circle(320, 175, 100, 6);
    std::string path = std::string(VOLTARIS_TEST_OUTPUT) + "/graphics_screen_test.png";
    ASSERT_TRUE(writeFramebufferPng(g, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // A PNG file begins with the byte 0x89 followed by the letters PNG, so the 'P' is at index 1.
    EXPECT_EQ(sig[1], 'P');
    EXPECT_EQ(pcColourRgb(6).g, 85);  // brown
    // Directories cannot be created under /proc, so opening the file fails even for root, and the
    // failure must come back as false.
    EXPECT_FALSE(writeFramebufferPng(g, "/proc/no/such/dir/x.png"));
}

}  // namespace
