#include "platform/bitmap_font.h"

#include <zlib.h>

#include <map>
#include <mutex>

#include "platform/cp437.h"

#ifndef VOLTARIS_FONT_DIR
#define VOLTARIS_FONT_DIR "/usr/share/consolefonts"
#endif

namespace {

// Console fonts are a few kilobytes; anything much larger is not one.
constexpr std::size_t kMaxFontFile = 4 * 1024 * 1024;
constexpr int kMaxGlyphs = 65536;
constexpr int kMaxGlyphSide = 64;

uint32_t le32(std::span<const uint8_t> d, std::size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

void addMapping(BitmapFont& font, char32_t cp, int glyph) {
    // The first glyph named for a code point wins, as in the kernel's table.
    font.glyphOf.emplace(cp, glyph);
}

// PSF1 table: per glyph, 16-bit code points up to 0xFFFF; 0xFFFE starts sequences,
// which describe combined characters and are not single code points.
void readPsf1Table(BitmapFont& font, std::span<const uint8_t> t) {
    int glyph = 0;
    bool inSequence = false;
    for (std::size_t i = 0; i + 1 < t.size() && glyph < font.glyphCount; i += 2) {
        unsigned v = t[i] | unsigned(t[i + 1]) << 8;
        if (v == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (v == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            addMapping(font, v, glyph);
        }
    }
}

// PSF2 table: per glyph, UTF-8 code points up to 0xFF; 0xFE starts sequences.
void readPsf2Table(BitmapFont& font, std::span<const uint8_t> t) {
    int glyph = 0;
    bool inSequence = false;
    std::size_t i = 0;
    while (i < t.size() && glyph < font.glyphCount) {
        uint8_t b = t[i];
        if (b == 0xFF) {
            ++glyph;
            inSequence = false;
            ++i;
            continue;
        }
        if (b == 0xFE) {
            inSequence = true;
            ++i;
            continue;
        }
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2
                  : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + std::size_t(extra) >= t.size()) {
            ++i;  // a stray byte: skip it
            continue;
        }
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            uint8_t c = t[i + k];
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        if (!ok) {
            ++i;
            continue;
        }
        i += std::size_t(extra) + 1;
        if (!inSequence) addMapping(font, cp, glyph);
    }
}

std::optional<BitmapFont> parsePsf1(std::span<const uint8_t> d) {
    if (d.size() < 4) return std::nullopt;
    uint8_t mode = d[2];
    int height = d[3];
    if (height == 0 || height > kMaxGlyphSide) return std::nullopt;
    BitmapFont font;
    font.width = 8;
    font.height = height;
    font.bytesPerRow = 1;
    font.glyphCount = (mode & 0x01) ? 512 : 256;
    std::size_t size = std::size_t(font.glyphCount) * std::size_t(height);
    if (d.size() < 4 + size) return std::nullopt;
    font.bitmaps.assign(d.begin() + 4, d.begin() + 4 + std::ptrdiff_t(size));
    if (mode & 0x06) readPsf1Table(font, d.subspan(4 + size));
    return font;
}

std::optional<BitmapFont> parsePsf2(std::span<const uint8_t> d) {
    if (d.size() < 32) return std::nullopt;
    uint32_t headerSize = le32(d, 8), flags = le32(d, 12), count = le32(d, 16),
             charSize = le32(d, 20), height = le32(d, 24), width = le32(d, 28);
    if (headerSize < 32 || count == 0 || count > kMaxGlyphs || height == 0 ||
        height > kMaxGlyphSide || width == 0 || width > kMaxGlyphSide)
        return std::nullopt;
    uint32_t bytesPerRow = (width + 7) / 8;
    if (charSize != bytesPerRow * height) return std::nullopt;
    std::size_t size = std::size_t(count) * charSize;
    if (headerSize > d.size() || d.size() - headerSize < size) return std::nullopt;
    BitmapFont font;
    font.width = int(width);
    font.height = int(height);
    font.bytesPerRow = int(bytesPerRow);
    font.glyphCount = int(count);
    auto start = d.begin() + std::ptrdiff_t(headerSize);
    font.bitmaps.assign(start, start + std::ptrdiff_t(size));
    if (flags & 0x01) readPsf2Table(font, d.subspan(headerSize + size));
    return font;
}

}  // namespace

int BitmapFont::glyphFor(char32_t codePoint) const {
    if (glyphOf.empty()) return codePoint < char32_t(glyphCount) ? int(codePoint) : -1;
    auto it = glyphOf.find(codePoint);
    return it == glyphOf.end() ? -1 : it->second;
}

int BitmapFont::glyphForCp437(uint8_t byte) const {
    // A font without a table is taken to be in the PC's own order.
    if (glyphOf.empty()) return byte < glyphCount ? byte : -1;
    int g = glyphFor(cp437ToUnicode(byte));
    if (g < 0 && byte == 0xFF) g = glyphFor(U' ');  // no-break space
    if (g < 0) g = glyphFor(0xFFFD);
    if (g < 0) g = glyphFor(U'?');
    return g;
}

bool BitmapFont::bit(int glyph, int x, int y) const {
    if (glyph < 0 || glyph >= glyphCount || x < 0 || x >= width || y < 0 || y >= height)
        return false;
    std::size_t at = (std::size_t(glyph) * std::size_t(height) + std::size_t(y)) *
                         std::size_t(bytesPerRow) + std::size_t(x / 8);
    return (bitmaps[at] >> (7 - x % 8)) & 1;
}

std::optional<BitmapFont> parsePsf(std::span<const uint8_t> data) {
    if (data.size() >= 2 && data[0] == 0x36 && data[1] == 0x04) return parsePsf1(data);
    if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
        data[3] == 0x86)
        return parsePsf2(data);
    return std::nullopt;
}

std::optional<BitmapFont> loadPsfFile(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t buf[16384];
    bool failed = false;
    for (;;) {
        int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
        if (data.size() > kMaxFontFile) {
            failed = true;
            break;
        }
    }
    gzclose(f);
    if (failed) return std::nullopt;
    return parsePsf(data);
}

void addMissingCp437(BitmapFont& font, const BitmapFont& from) {
    if (font.glyphOf.empty() || from.glyphOf.empty() || font.width != from.width ||
        font.height != from.height || font.bytesPerRow != from.bytesPerRow)
        return;
    const std::size_t glyphBytes = std::size_t(font.height) * std::size_t(font.bytesPerRow);
    for (int byte = 0; byte < 256; ++byte) {
        char32_t cp = cp437ToUnicode(uint8_t(byte));
        if (font.glyphFor(cp) >= 0 || font.glyphCount >= kMaxGlyphs) continue;
        int g = from.glyphFor(cp);
        if (g < 0) continue;
        auto start = from.bitmaps.begin() + std::ptrdiff_t(std::size_t(g) * glyphBytes);
        font.bitmaps.insert(font.bitmaps.end(), start, start + std::ptrdiff_t(glyphBytes));
        font.glyphOf.emplace(cp, font.glyphCount++);
    }
}

std::vector<std::string> consoleFontPaths(int cellHeight) {
    // FullGreek has every box-drawing character of the PC with its own glyph, double
    // lines included (Lat15 and most others draw those as single lines); Lat15 adds
    // the accented Latin letters that FullGreek lacks.
    const std::string dir = VOLTARIS_FONT_DIR;
    const char* size = cellHeight <= 8 ? "8" : "14";
    return {dir + "/FullGreek-VGA" + size + ".psf.gz", dir + "/Lat15-VGA" + size + ".psf.gz"};
}

const BitmapFont* consoleFont(int cellHeight) {
    // A read-only cache: the font files are read at most once per run, and missing ones
    // are not looked for again.
    static std::mutex mutex;
    static std::map<int, std::optional<BitmapFont>> cache;
    const int key = cellHeight <= 8 ? 8 : 14;
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::optional<BitmapFont> font;
        for (const std::string& path : consoleFontPaths(key)) {
            auto next = loadPsfFile(path);
            if (!next) continue;
            if (!font)
                font = std::move(next);
            else
                addMissingCp437(*font, *next);
        }
        it = cache.emplace(key, std::move(font)).first;
    }
    return it->second ? &*it->second : nullptr;
}
