/*
 * Turns a grid of glyphs into the escape sequences that take a terminal from the last frame to the
 * next. ScreenWriter::write either clears and paints everything, or scrolls when that is cheaper
 * and then sends the cells that differ, each through put, which moves the cursor, sets the style
 * and appends the character. The members shown_, atRow_, atCol_ and style_ mirror the terminal and
 * change as bytes are appended, not when they are sent. The caller must therefore deliver the
 * output whole and in order, or call invalidate before the next frame. The free functions map PC
 * colours and characters to what the terminal accepts.
 */
#include "platform/terminal/screen_writer.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/graphics_screen.h"
#include "platform/text_screen.h"

namespace {

// One look in SGR terms.
struct Sgr {
    std::string fg, bg;  // parameters, empty in monochrome
    bool bold = false, blink = false, reverse = false;
};

std::string rgbParameters(int base, int colour) {
    const RgbColour c = pcColourRgb(colour);
    return std::to_string(base) + ";2;" + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' +
           std::to_string(c.b);
}

std::string paletteParameters(int base, int colour) {
    return std::to_string(base) + ";5;" + std::to_string(nearest256(colour));
}

// Colours are masked to 0..15, so a blink bit left in fg does no harm; blinking comes only from
// its own argument.
Sgr sgrFor(ColourMode mode, int fg, int bg, bool blink) {
    fg &= 15;
    bg &= 15;
    Sgr s;
    s.blink = blink;
    switch (mode) {
    case ColourMode::Ansi16:
        // Yellow on blue is fg 14, bg 1: 14 is bright with low bits 6, which map to 3, giving 93;
        // blue maps to 4, giving 44.
        s.fg = std::to_string((fg >= 8 ? 90 : 30) + pcToAnsi(fg));
        s.bg = std::to_string((bg >= 8 ? 100 : 40) + pcToAnsi(bg));
        break;
    case ColourMode::LinuxConsole:
        s.bold = fg >= 8;
        s.fg = std::to_string(30 + pcToAnsi(fg));
        // pcToAnsi drops the bright bit, so background 9 gives the same 44 as background 1.
        s.bg = std::to_string(40 + pcToAnsi(bg));
        break;
    case ColourMode::Colour256:
        s.fg = paletteParameters(38, fg);
        s.bg = paletteParameters(48, bg);
        break;
    case ColourMode::Truecolor:
        s.fg = rgbParameters(38, fg);
        s.bg = rgbParameters(48, bg);
        break;
    case ColourMode::Monochrome:
        // As a monochrome adapter shows it: a light background is reverse video,
        // a bright foreground is high intensity.
        s.reverse = (bg & 7) != 0;
        // Bold is held back under reverse, so fg 15 on bg 7 is plain reverse video. Background 8
        // has no low bits set and does not reverse.
        s.bold = fg >= 8 && !s.reverse;
        break;
    }
    return s;
}

void appendParameter(std::string& list, const std::string& p) {
    // A stray separator would leave an empty parameter, which terminals read as 0, a full reset.
    if (p.empty()) return;
    if (!list.empty()) list += ';';
    list += p;
}

std::string fullParameters(const Sgr& s) {
    // The leading 0 clears whatever was set before, so the result doesn't depend on the previous
    // style.
    std::string p = "0";
    if (s.bold) p += ";1";
    if (s.blink) p += ";5";
    if (s.reverse) p += ";7";
    appendParameter(p, s.fg);
    appendParameter(p, s.bg);
    return p;
}

// Characters whose width some terminals get wrong (emoji-like symbols): the cursor
// position after them is not trusted.
bool widthUncertain(char32_t ch) { return ch >= 0x2190 && !(ch >= 0x2500 && ch <= 0x259F); }

// Rows 1..24 scroll; row 25 (the key line) stays, as on the PC.
constexpr int kScrollRows = 24;
// What a row the terminal scrolled in holds is not known (blank in the pen's background, or in
// the default one): a glyph that never equals a real one, so that every cell there is written.
constexpr Glyph kUnknownGlyph{static_cast<char32_t>(0xFFFFFFFF), 0xFF, 0xFF, false};
// The scroll region, the line feeds and the reset cost about this many cells' worth of bytes.
constexpr int kScrollCost = 16;

// Rows count from 0 here, unlike the 1-based rows of moveTo and put.
bool rowsEqual(const GlyphGrid& a, int rowA, const GlyphGrid& b, int rowB) {
    return std::equal(a.begin() + rowA * kGridColumns, a.begin() + (rowA + 1) * kGridColumns,
                      b.begin() + rowB * kGridColumns);
}

int differingCells(const GlyphGrid& a, int rowA, const GlyphGrid& b, int rowB) {
    int n = 0;
    for (int c = 0; c < kGridColumns; ++c) n += !(a[rowA * kGridColumns + c] == b[rowB * kGridColumns + c]);
    return n;
}

}  // namespace

int pcToAnsi(int colour) {
    // Swaps bits 0 and 2, since PC has blue lowest and ANSI red: 1 becomes 4, 3 becomes 6, and 0,
    // 2, 5 and 7 stay.
    static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[colour & 7];
}

int nearest256(int colour) {
    // Built once, on the first call; later calls only index the table.
    static const std::array<int, 16> table = [] {
        // xterm's palette beyond the first 16: a 6x6x6 cube, then 24 greys.
        const auto rgbOf = [](int index) {
            static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
            if (index >= 232) {
                const int g = 8 + 10 * (index - 232);
                return RgbColour{static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)};
            }
            const int i = index - 16;
            // The index is read as three base-6 digits. Index 196 gives i = 180, digits 5, 0, 0,
            // hence 255,0,0.
            return RgbColour{static_cast<uint8_t>(level[i / 36]), static_cast<uint8_t>(level[i / 6 % 6]),
                             static_cast<uint8_t>(level[i % 6])};
        };
        std::array<int, 16> t{};
        for (int c = 0; c < 16; ++c) {
            const RgbColour want = pcColourRgb(c);
            long best = -1;
            for (int index = 16; index < 256; ++index) {
                const RgbColour got = rgbOf(index);
                const long dr = got.r - want.r, dg = got.g - want.g, db = got.b - want.b;
                const long d = dr * dr + dg * dg + db * db;
                // A negative best means nothing has been compared yet. The strict comparison keeps
                // the lower index on a tie, so a cube entry wins over an equally distant grey.
                if (best < 0 || d < best) {
                    best = d;
                    t[static_cast<std::size_t>(c)] = index;
                }
            }
        }
        return t;
    }();
    return table[static_cast<std::size_t>(colour & 15)];
}

std::string sgrParameters(ColourMode mode, int fg, int bg, bool blink) {
    return fullParameters(sgrFor(mode, fg, bg, blink));
}

char32_t displayChar(uint8_t b, bool utf8) {
    if (utf8) return cp437ToUnicode(b);
    if (b >= 0x20 && b < 0x7F) return b;
    if (b == 0 || b == 0xFF) return U' ';
    // The single tests for 196, 205 and 186 must come before the 180..218 range, which contains
    // them and would turn straight lines into '+'.
    if (b == 196 || b == 205) return U'-';
    if (b == 179 || b == 186) return U'|';
    if (b >= 180 && b <= 218) return U'+';
    if ((b >= 176 && b <= 178) || (b >= 219 && b <= 223)) return U'#';
    return U'?';
}

void appendChar(std::string& out, char32_t ch, bool utf8) {
    // The single '?' keeps one byte per cell, so the columns still line up.
    if (ch < 0x80 || utf8) appendUtf8(out, ch);
    else out += '?';
}

void textGlyphs(const TextScreen& screen, bool utf8, GlyphGrid& grid, CursorState& cursor) {
    for (int r = 1; r <= kGridRows; ++r)
        for (int c = 1; c <= kGridColumns; ++c) {
            const TextCell& cell = screen.cell(r, c);
            Glyph& g = grid[(r - 1) * kGridColumns + (c - 1)];
            g.ch = displayChar(cell.ch, utf8);
            g.fg = cell.fg & 15;
            g.bg = cell.bg & 15;
            // Bit 4 of the foreground attribute is blink: 20 becomes colour 4, blinking.
            g.blink = (cell.fg & 16) != 0;
        }
    cursor.row = std::clamp(screen.cursorRow(), 1, kGridRows);
    cursor.col = std::clamp(screen.cursorColumn(), 1, kGridColumns);
    cursor.visible = screen.cursorVisible();
}

// Returns how many lines to scroll up, or 0 to repaint in place. Only the scrolling rows are
// compared, as the last row costs the same either way.
int ScreenWriter::scrollDistance(const GlyphGrid& grid) const {
    // The distance that lines up the most whole rows, if it beats leaving them in place.
    int best = 0, bestRows = 0;
    for (int r = 0; r < kScrollRows; ++r) bestRows += rowsEqual(grid, r, shown_, r);
    for (int k = 1; k < kScrollRows; ++k) {
        int rows = 0;
        for (int r = 0; r + k < kScrollRows; ++r) rows += rowsEqual(grid, r, shown_, r + k);
        // Strictly more rows must match, so a tie goes to staying in place, then to the shorter
        // scroll.
        if (rows > bestRows) {
            best = k;
            bestRows = rows;
        }
    }
    if (best == 0) return 0;
    // Whole rows line up better, but a scroll also leaves `best` rows to be written in full.
    int inPlace = 0, scrolled = kScrollCost + best * kGridColumns;
    for (int r = 0; r < kScrollRows; ++r) inPlace += differingCells(grid, r, shown_, r);
    for (int r = 0; r + best < kScrollRows; ++r) scrolled += differingCells(grid, r, shown_, r + best);
    // A one-line scroll costs at least 16 + 80 = 96, so it is chosen only when 97 or more cells
    // differ in place.
    return scrolled < inPlace ? best : 0;
}

// Expects 1..23 lines, as scrollDistance gives, and applies the same shift to shown_ so that the
// comparison in write stays true.
void ScreenWriter::scrollUp(int lines, std::string& out) {
    // Setting the region homes the cursor; line feeds on its bottom row scroll it.
    out += "\x1b[1;" + std::to_string(kScrollRows) + "r\x1b[" + std::to_string(kScrollRows) + 'H';
    out.append(static_cast<std::size_t>(lines), '\n');
    // Giving back the full region also moves the cursor, so the position is marked unknown below.
    out += "\x1b[r";
    atRow_ = atCol_ = 0;
    const auto rows = [this](int r) { return shown_.begin() + r * kGridColumns; };
    // The ranges overlap, which a forward copy allows because the target starts first. With 2
    // lines, rows 2..23 go to 0..21, and 22 and 23 become unknown.
    std::copy(rows(lines), rows(kScrollRows), rows(0));
    std::fill(rows(kScrollRows - lines), rows(kScrollRows), kUnknownGlyph);
}

void ScreenWriter::moveTo(int row, int col, std::string& out) {
    // Real positions start at 1, so a stored 0 matches nothing here and leads to an absolute move.
    if (atRow_ == row && atCol_ == col) return;
    if (atRow_ == row && atCol_ > 0 && col > atCol_) {
        const int n = col - atCol_;
        out += "\x1b[";
        // An omitted count or coordinate means 1 to the terminal, which saves bytes here and in
        // the branch below.
        if (n > 1) out += std::to_string(n);
        out += 'C';
    } else if (col == 1) {
        out += "\x1b[";
        if (row > 1) out += std::to_string(row);
        out += 'H';
    } else {
        out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
    }
    atRow_ = row;
    atCol_ = col;
}

void ScreenWriter::setStyle(const Glyph& g, std::string& out) {
    // Compares the look only; the character kept in style_ plays no part.
    if (styleKnown_ && style_.fg == g.fg && style_.bg == g.bg && style_.blink == g.blink) return;
    const Sgr next = sgrFor(mode_, g.fg, g.bg, g.blink);
    if (!styleKnown_) {
        out += "\x1b[" + fullParameters(next) + 'm';
    } else {
        const Sgr now = sgrFor(mode_, style_.fg, style_.bg, style_.blink);
        // Attributes are switched off only by the reset in the full list, which then has to name
        // both colours again.
        if ((now.bold && !next.bold) || (now.blink && !next.blink) || (now.reverse && !next.reverse)) {
            out += "\x1b[" + fullParameters(next) + 'm';
        } else {
            // Otherwise only the differences go out. On the Linux console, fg 7 to 15 keeps
            // parameter 37 and sends just "1"; going back sends the full list.
            std::string p;
            if (next.bold && !now.bold) appendParameter(p, "1");
            if (next.blink && !now.blink) appendParameter(p, "5");
            if (next.reverse && !now.reverse) appendParameter(p, "7");
            if (next.fg != now.fg) appendParameter(p, next.fg);
            if (next.bg != now.bg) appendParameter(p, next.bg);
            // Different glyph colours can give identical parameters, such as two dark foregrounds
            // in monochrome; then nothing is sent.
            if (!p.empty()) out += "\x1b[" + p + 'm';
        }
    }
    styleKnown_ = true;
    style_ = g;
}

void ScreenWriter::put(int row, int col, const Glyph& g, std::string& out) {
    moveTo(row, col, out);
    setStyle(g, out);
    appendChar(out, g.ch, utf8_);
    // With autowrap off the cursor stays on column 80 after writing there.
    if (col < kGridColumns && !widthUncertain(g.ch)) {
        atCol_ = col + 1;
    } else {
        // Forces the next moveTo to send an absolute position, which also corrects any drift after
        // a glyph of uncertain width.
        atRow_ = atCol_ = 0;
    }
}

void ScreenWriter::write(const GlyphGrid& grid, const CursorState& wanted, std::string& out) {
    if (!valid_) {
        // The reset precedes the clear because many terminals erase with the current background
        // colour.
        out += "\x1b[0m\x1b[2J";
        styleKnown_ = false;
        cursorShownKnown_ = false;
        atRow_ = atCol_ = 0;
        for (int r = 1; r <= kGridRows; ++r)
            for (int c = 1; c <= kGridColumns; ++c) put(r, c, grid[(r - 1) * kGridColumns + c - 1], out);
        shown_ = grid;
        valid_ = true;
    } else {
        // Must run before the cell loop, which then compares against the rows as scrolled and
        // fills in the unknown ones.
        if (const int lines = scrollDistance(grid)) scrollUp(lines, out);
        for (int r = 1; r <= kGridRows; ++r) {
            const int base = (r - 1) * kGridColumns;
            for (int c = 1; c <= kGridColumns; ++c) {
                const Glyph& g = grid[base + c - 1];
                if (g == shown_[base + c - 1]) continue;
                // A gap of one or two unchanged cells in the same look is cheaper rewritten
                // than skipped with a cursor move.
                if (atRow_ == r && atCol_ > 0 && c - atCol_ >= 1 && c - atCol_ <= 2) {
                    bool sameLook = true;
                    for (int k = atCol_; k < c; ++k) {
                        const Glyph& s = shown_[base + k - 1];
                        // Compared with the style now set, so no colour codes are needed; ASCII
                        // keeps each rewritten cell to one byte.
                        sameLook = sameLook && s.fg == style_.fg && s.bg == style_.bg &&
                                   s.blink == style_.blink && s.ch < 0x80;
                    }
                    if (sameLook)
                        for (int k = atCol_; k < c; ++k) put(r, k, shown_[base + k - 1], out);
                }
                put(r, c, g, out);
                shown_[base + c - 1] = g;
            }
        }
    }
    CursorState cursor = wanted;
    cursor.row = std::clamp(cursor.row, 1, kGridRows);
    cursor.col = std::clamp(cursor.col, 1, kGridColumns);
    // The cursor is placed last because writing cells moves it. A hidden one is left where it is,
    // and the visibility code is sent only when it changes or is unknown.
    if (cursor.visible) {
        moveTo(cursor.row, cursor.col, out);
        if (!cursorShownKnown_ || !cursor_.visible) out += "\x1b[?25h";
    } else if (!cursorShownKnown_ || cursor_.visible) {
        out += "\x1b[?25l";
    }
    cursor_ = cursor;
    cursorShownKnown_ = true;
}
