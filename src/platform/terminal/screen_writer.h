#pragma once
// Shows an 80x25 grid of characters in the terminal, sending only the cells that changed
// since the last frame, and colour codes only when they change. When rows 1..24 moved up
// (text printed past row 24 scrolls them, as a report on the screen does), the terminal
// scrolls them itself within a scroll region, so a scroll costs about one new line rather
// than a repaint. The text screen and the braille picture of the graphics screen both go
// through it.
#include <array>
#include <cstdint>
#include <string>

class TextScreen;

// How the 16 PC colours reach the terminal.
enum class ColourMode {
    Ansi16,        // SGR 30..37 / 90..97, 40..47 / 100..107
    LinuxConsole,  // bright foreground as bold + 30..37; no bright backgrounds
    Colour256,     // the entries of the 256-colour cube and grey ramp nearest the VGA colours
    Truecolor,     // the exact VGA colours (brown is 170,85,0)
    Monochrome,    // no colour: bright as bold, light backgrounds as reverse video
};

struct Glyph {
    char32_t ch = U' ';
    uint8_t fg = 7;  // 0..15
    uint8_t bg = 0;  // 0..15
    bool blink = false;
    bool operator==(const Glyph&) const = default;
};

constexpr int kGridRows = 25;
constexpr int kGridColumns = 80;
using GlyphGrid = std::array<Glyph, kGridRows * kGridColumns>;

struct CursorState {
    int row = 1, col = 1;  // 1-based
    bool visible = false;
    bool operator==(const CursorState&) const = default;
};

// ANSI order of a PC colour's low three bits (PC: blue is 1, ANSI: red is 1).
int pcToAnsi(int colour);
// The entry of the 256-colour palette (16..255, never the terminal's own 16) nearest to a PC colour.
int nearest256(int colour);
// The SGR parameters (without ESC [ and m) that select this look from a reset state,
// e.g. "0;93;44" for yellow on blue.
std::string sgrParameters(ColourMode mode, int fg, int bg, bool blink);

// The character a code page 437 byte is shown as: its Unicode form, or in a terminal that is
// not UTF-8, ASCII (box lines as + - |, blocks as #, other symbols as ?).
char32_t displayChar(uint8_t cp437, bool utf8);
// Appends a character as UTF-8, or as one byte ('?' beyond ASCII) when utf8 is false.
void appendChar(std::string& out, char32_t ch, bool utf8);

// The text video memory as glyphs and cursor.
void textGlyphs(const TextScreen& screen, bool utf8, GlyphGrid& grid, CursorState& cursor);

class ScreenWriter {
public:
    ScreenWriter(ColourMode mode, bool utf8) : mode_(mode), utf8_(utf8) {}

    // The terminal's screen is unknown (start, resize, resume): the next frame clears it
    // and paints every cell.
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }
    // Appends to out the bytes that turn the last frame shown into this one.
    void write(const GlyphGrid& grid, const CursorState& cursor, std::string& out);
    const GlyphGrid& shown() const { return shown_; }
    bool utf8() const { return utf8_; }
    ColourMode mode() const { return mode_; }

private:
    int scrollDistance(const GlyphGrid& grid) const;
    void scrollUp(int lines, std::string& out);
    void moveTo(int row, int col, std::string& out);
    void setStyle(const Glyph& g, std::string& out);
    void put(int row, int col, const Glyph& g, std::string& out);

    ColourMode mode_;
    bool utf8_;
    bool valid_ = false;
    GlyphGrid shown_{};
    CursorState cursor_{};
    bool cursorShownKnown_ = false;
    // Where the terminal's cursor is now (0: unknown) and which style is set.
    int atRow_ = 0, atCol_ = 0;
    bool styleKnown_ = false;
    Glyph style_{};
};
