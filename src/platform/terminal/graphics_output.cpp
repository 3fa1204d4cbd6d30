#include "platform/terminal/graphics_output.h"

#include <zlib.h>

#include <algorithm>

#ifdef VOLTARIS_HAVE_SIXEL
#include <sixel.h>
#endif

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const unsigned char* data, std::size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < n; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < n) {
        unsigned v = data[i] << 16;
        if (i + 1 < n) v |= data[i + 1] << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Code points of the half-block characters (code page 437 219..223).
constexpr char32_t kFullBlock = 0x2588, kUpperHalf = 0x2580, kLowerHalf = 0x2584, kLeftHalf = 0x258C,
                   kRightHalf = 0x2590;

char32_t blockOrAscii(unsigned dots, bool ascii) {
    // Braille bit layout: left column 0x01 0x02 0x04 0x40, right column 0x08 0x10 0x20 0x80.
    const bool tl = dots & 0x03, bl = dots & 0x44, tr = dots & 0x18, br = dots & 0xA0;
    const int quadrants = tl + tr + bl + br;
    if (quadrants == 0) return U' ';
    const bool top = tl || tr, bottom = bl || br, left = tl || bl, right = tr || br;
    if (ascii) {
        if (!(top && bottom)) return U'-';
        if (!(left && right)) return U'|';
        return quadrants == 4 ? U'#' : U'+';
    }
    if (!bottom) return kUpperHalf;
    if (!top) return kLowerHalf;
    if (!right) return kLeftHalf;
    if (!left) return kRightHalf;
    return kFullBlock;
}

}  // namespace

Picture capturePicture(const GraphicsScreen& graphics) {
    Picture p;
    p.width = graphics.width();
    p.height = graphics.height();
    p.cellWidth = graphics.cellWidth();
    p.cellHeight = graphics.cellHeight();
    p.background = static_cast<uint8_t>(graphics.background() & 15);
    p.colours.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.colours[static_cast<std::size_t>(y) * p.width + x] = graphics.shownColour(x, y) & 15;
    for (int r = 1; r <= kGridRows; ++r)
        for (int c = 1; c <= kGridColumns; ++c) p.text[(r - 1) * kGridColumns + c - 1] = graphics.textCell(r, c);
    return p;
}

void artGlyphs(const Picture& pic, ArtStyle style, GlyphGrid& grid) {
    static constexpr unsigned dotBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    const bool utf8 = style != ArtStyle::Ascii;
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c) {
            Glyph& g = grid[r * kGridColumns + c];
            g = Glyph{U' ', 7, pic.background, false};
            const GraphicsTextCell& t = pic.text[r * kGridColumns + c];
            if (t.ch != 0) {
                g.ch = displayChar(t.ch, utf8);
                g.fg = t.fg & 15;
                continue;
            }
            unsigned dots = 0;
            int counts[16] = {};
            const int x0 = c * pic.cellWidth, y0 = r * pic.cellHeight;
            for (int dx = 0; dx < 2; ++dx)
                for (int dy = 0; dy < 4; ++dy) {
                    const int xa = x0 + dx * pic.cellWidth / 2, xb = std::min(x0 + (dx + 1) * pic.cellWidth / 2, pic.width);
                    const int ya = y0 + dy * pic.cellHeight / 4, yb = std::min(y0 + (dy + 1) * pic.cellHeight / 4, pic.height);
                    for (int y = ya; y < yb; ++y)
                        for (int x = xa; x < xb; ++x) {
                            const uint8_t colour = pic.at(x, y);
                            if (colour == pic.background) continue;
                            dots |= dotBit[dx][dy];
                            ++counts[colour];
                        }
                }
            if (dots == 0) continue;
            // The rarest colour in the cell wins, so that a thin mark over a bar or a line
            // (the cross hairs over a bus) still shows in its own colour.
            int rarest = -1;
            for (int k = 0; k < 16; ++k)
                if (counts[k] > 0 && (rarest < 0 || counts[k] < counts[rarest])) rarest = k;
            g.fg = static_cast<uint8_t>(rarest);
            g.ch = style == ArtStyle::Braille ? static_cast<char32_t>(0x2800 + dots)
                                              : blockOrAscii(dots, style == ArtStyle::Ascii);
        }
}

std::string kittyImage(const Picture& pic, int imageId) {
    std::vector<unsigned char> rgb(pic.colours.size() * 3);
    for (std::size_t i = 0; i < pic.colours.size(); ++i) {
        const RgbColour c = pcColourRgb(pic.colours[i]);
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 6) != Z_OK) return {};
    const std::string data = base64(packed.data(), packedSize);

    // Chunks of at most 4096 base64 bytes, as the protocol requires.
    constexpr std::size_t chunk = 4096;
    std::string out;
    out.reserve(data.size() + data.size() / chunk * 16 + 128);
    for (std::size_t pos = 0; pos < data.size() || pos == 0; pos += chunk) {
        const bool more = pos + chunk < data.size();
        out += "\x1b_G";
        if (pos == 0) {
            out += "a=T,f=24,o=z,q=2,C=1,c=80,r=25,i=" + std::to_string(imageId) + ",p=1,s=" +
                   std::to_string(pic.width) + ",v=" + std::to_string(pic.height) + ',';
        }
        out += more ? "m=1" : "m=0";
        out += pos == 0 ? ";" : ",q=2;";
        out.append(data, pos, chunk);
        out += "\x1b\\";
        if (data.empty()) break;
    }
    return out;
}

Picture shrinkToFit(const Picture& pic, int maxWidth, int maxHeight) {
    const int w = maxWidth > 0 ? std::min(pic.width, maxWidth) : pic.width;
    const int h = maxHeight > 0 ? std::min(pic.height, maxHeight) : pic.height;
    if (w == pic.width && h == pic.height) return pic;
    Picture out = pic;
    out.width = std::max(w, 1);
    out.height = std::max(h, 1);
    out.colours.assign(static_cast<std::size_t>(out.width) * out.height, pic.background);
    for (int y = 0; y < out.height; ++y) {
        const int ya = y * pic.height / out.height, yb = std::max(ya + 1, (y + 1) * pic.height / out.height);
        for (int x = 0; x < out.width; ++x) {
            const int xa = x * pic.width / out.width, xb = std::max(xa + 1, (x + 1) * pic.width / out.width);
            uint8_t c = pic.background;
            for (int sy = ya; sy < yb && c == pic.background; ++sy)
                for (int sx = xa; sx < xb; ++sx)
                    if (pic.at(sx, sy) != pic.background) {
                        c = pic.at(sx, sy);
                        break;
                    }
            out.colours[static_cast<std::size_t>(y) * out.width + x] = c;
        }
    }
    return out;
}

std::string kittyDeleteImages() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

#ifdef VOLTARIS_HAVE_SIXEL

namespace {
int appendSixel(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
    return 0;
}
}  // namespace

bool sixelAvailable() { return true; }

std::string sixelImage(const Picture& pic) {
    // A 200-line picture is shown with every line doubled, so that it keeps its shape.
    const int repeat = pic.height <= 200 ? 2 : 1;
    const int height = pic.height * repeat;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(pic.width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(pic.colours.begin() + static_cast<std::ptrdiff_t>(y / repeat) * pic.width, pic.width,
                    pixels.begin() + static_cast<std::ptrdiff_t>(y) * pic.width);
    unsigned char palette[16 * 3];
    for (int i = 0; i < 16; ++i) {
        const RgbColour c = pcColourRgb(i);
        palette[3 * i] = c.r;
        palette[3 * i + 1] = c.g;
        palette[3 * i + 2] = c.b;
    }
    std::string out;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, appendSixel, &out, nullptr))) return {};
    if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
        sixel_output_unref(output);
        return {};
    }
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    if (SIXEL_FAILED(sixel_encode(pixels.data(), pic.width, height, 0, dither, output))) out.clear();
    sixel_dither_unref(dither);
    sixel_output_unref(output);
    return out;
}

#else

bool sixelAvailable() { return false; }
std::string sixelImage(const Picture&) { return {}; }

#endif
