#include "platform/bitmap_font.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cp437.h"

namespace {

// A PSF1 font of 256 glyphs, 2 rows each, with a Unicode table naming glyph 1 for 'A'
// and glyph 2 for U+2550 (both also through a sequence, which must be ignored).
std::vector<uint8_t> tinyPsf1() {
    std::vector<uint8_t> d(4 + 256 * 2, 0);
    d[0] = 0x36, d[1] = 0x04, d[2] = 0x02, d[3] = 2;
    d[4 + 1 * 2] = 0x81;  // glyph 1, row 0: leftmost and rightmost pixel
    d[4 + 2 * 2 + 1] = 0xFF;
    auto u16 = [&](unsigned v) {
        d.push_back(uint8_t(v));
        d.push_back(uint8_t(v >> 8));
    };
    for (int g = 0; g < 256; ++g) {
        if (g == 1) u16('A');
        if (g == 2) {
            u16(0x2550);
            u16(0xFFFE);
            u16('B');  // a sequence, not a mapping for 'B'
            u16(0x0301);
        }
        if (g == 3) u16('?');
        u16(0xFFFF);
    }
    return d;
}

TEST(BitmapFont, ReadsPsf1GlyphsThroughItsUnicodeTable) {
    auto font = parsePsf(tinyPsf1());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->width, 8);
    EXPECT_EQ(font->height, 2);
    EXPECT_EQ(font->glyphForCp437('A'), 1);
    EXPECT_EQ(font->glyphForCp437(0xCD), 2);  // double horizontal line
    EXPECT_EQ(font->glyphForCp437('B'), 3);   // missing: falls back to '?'
    EXPECT_TRUE(font->bit(1, 0, 0));
    EXPECT_TRUE(font->bit(1, 7, 0));
    EXPECT_FALSE(font->bit(1, 1, 0));
    EXPECT_TRUE(font->bit(2, 3, 1));
    EXPECT_FALSE(font->bit(2, 8, 1));    // outside the glyph
    EXPECT_FALSE(font->bit(999, 0, 0));
}

TEST(BitmapFont, ReadsPsf2WithUtf8Table) {
    std::vector<uint8_t> d = {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                              4,    0,    0,    0,    2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0};
    d.insert(d.end(), {0, 0, 0xFF, 0xC0, 0, 0, 0, 0});  // 4 glyphs of one 10-pixel row
    d.insert(d.end(), {0xFF, 0xE2, 0x95, 0x90, 0xFF, 'x', 0xFF, 0xFF});
    auto font = parsePsf(d);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->width, 10);
    EXPECT_EQ(font->glyphForCp437(0xCD), 1);
    EXPECT_EQ(font->glyphForCp437('x'), 2);
    EXPECT_TRUE(font->bit(1, 9, 0));
    EXPECT_EQ(font->glyphForCp437('y'), -1);  // neither the character nor a fallback
}

TEST(BitmapFont, RejectsMalformedData) {
    auto good = tinyPsf1();
    EXPECT_FALSE(parsePsf(std::vector<uint8_t>(good.begin(), good.begin() + 300)));
    EXPECT_FALSE(parsePsf(std::vector<uint8_t>{0x36, 0x04, 0x00, 0}));
    EXPECT_FALSE(parsePsf(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    std::vector<uint8_t> psf2(32, 0);
    psf2[0] = 0x72, psf2[1] = 0xB5, psf2[2] = 0x4A, psf2[3] = 0x86;
    psf2[8] = 32, psf2[16] = 0xE8, psf2[17] = 0x03, psf2[20] = 1, psf2[24] = 1, psf2[28] = 8;
    EXPECT_FALSE(parsePsf(psf2));  // claims far more glyphs than there are bytes
    // A table cut off in the middle still gives what it has.
    good.erase(good.end() - 5, good.end());
    EXPECT_TRUE(parsePsf(good));
    EXPECT_FALSE(loadPsfFile("/nonexistent/font.psf.gz"));
}

std::vector<bool> glyphBits(const BitmapFont& font, int glyph) {
    std::vector<bool> bits;
    for (int y = 0; y < font.height; ++y)
        for (int x = 0; x < font.width; ++x) bits.push_back(font.bit(glyph, x, y));
    return bits;
}

TEST(BitmapFont, InstalledConsoleFontsDrawEveryBoxCharacterDistinctly) {
    for (int height : {8, 14}) {
        const BitmapFont* font = consoleFont(height);
        if (!font) GTEST_SKIP() << consoleFontPaths(height).front() << " not installed";
        EXPECT_EQ(font, consoleFont(height));  // loaded once
        EXPECT_EQ(font->width, 8);
        EXPECT_EQ(font->height, height);
        for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_GE(font->glyphFor(char32_t(ch)), 0) << ch;
        // Double lines must not come out as single ones: 0xB0..0xDF are 48 different shapes.
        std::vector<std::vector<bool>> seen;
        for (int ch = 0xB0; ch <= 0xDF; ++ch) {
            int g = font->glyphFor(cp437ToUnicode(uint8_t(ch)));
            ASSERT_GE(g, 0) << ch;
            auto bits = glyphBits(*font, g);
            for (const auto& other : seen) EXPECT_NE(bits, other) << ch;
            seen.push_back(bits);
        }
        // Letters the main font lacks come from the second one.
        EXPECT_GE(font->glyphFor(U'\u00E5'), 0);
    }
}

TEST(Cp437, MapsAsciiAndBoxCharacters) {
    EXPECT_EQ(cp437ToUnicode('A'), U'A');
    EXPECT_EQ(cp437ToUnicode(179), U'\u2502');
    EXPECT_EQ(cp437ToUnicode(201), U'\u2554');
    EXPECT_EQ(cp437ToUnicode(219), U'\u2588');
    EXPECT_EQ(cp437ToUnicode(0xFF), U'\u00A0');
    EXPECT_EQ(cp437ToUnicode(1), U'\u263A');
}

}  // namespace
