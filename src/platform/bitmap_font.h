#pragma once
// Bitmap console fonts in the PSF formats (versions 1 and 2, optionally gzip-compressed),
// as installed under the console font directory. Glyphs are found through the font's
// Unicode table, so a code page 437 byte reaches the right glyph whatever the font's order.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct BitmapFont {
    int width = 0;          // pixels per glyph row
    int height = 0;         // glyph rows
    int bytesPerRow = 0;
    int glyphCount = 0;
    std::vector<uint8_t> bitmaps;                 // glyphCount * height * bytesPerRow
    std::unordered_map<char32_t, int> glyphOf;    // empty: the font has no Unicode table

    // The glyph for a code point, or -1 when the font has none.
    int glyphFor(char32_t codePoint) const;
    // The glyph for a code page 437 byte; a missing character falls back to the
    // replacement glyph or '?', and -1 only when the font has neither.
    int glyphForCp437(uint8_t byte) const;
    // Whether pixel (x, y) of a glyph is set; false outside the glyph.
    bool bit(int glyph, int x, int y) const;
};

// Reads a PSF font from its (uncompressed) bytes; nothing when the data is not a
// well-formed font.
std::optional<BitmapFont> parsePsf(std::span<const uint8_t> data);
// Reads a PSF file, gzip-compressed or plain; nothing when it is missing or malformed.
std::optional<BitmapFont> loadPsfFile(const std::string& path);

// Adds to a font the code page 437 characters it lacks, taking the glyphs from another
// font of the same glyph size (nothing happens when the sizes differ).
void addMissingCp437(BitmapFont& font, const BitmapFont& from);

// The console font files for the character cells of the graphics screen, by cell height
// (8 or 14), in the console font directory: the first is the main font, the others
// supply the code page 437 characters it lacks.
std::vector<std::string> consoleFontPaths(int cellHeight);
// The console font for a cell height, loaded once and kept; nullptr when no font file
// is there or readable (text then has no pixels, and nothing fails).
const BitmapFont* consoleFont(int cellHeight);
