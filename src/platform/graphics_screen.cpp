#include "platform/graphics_screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/bitmap_font.h"

namespace {

constexpr int kTextRows = 25;
constexpr int kTextCols = 80;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The standard palette of the sixteen PC colours.
constexpr std::array<RgbColour, 16> kPalette = {{
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};

// A curve point rounded to the nearest pixel; false for points so far off the screen
// that they cannot be represented (and would never be drawn).
bool toPixel(double x, double y, int& px, int& py) {
    constexpr double kFar = 1.0e6;
    if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) return false;
    px = int(std::nearbyint(x));
    py = int(std::nearbyint(y));
    return true;
}

double normaliseAngle(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a >= kTwoPi ? 0.0 : a;
}

using CallKind = GraphicsCall::Kind;

GraphicsCall shapeCall(CallKind kind, int x1, int y1, int x2, int y2, uint8_t colour = 0, uint16_t mask = 0xFFFF) {
    GraphicsCall call;
    call.kind = kind;
    call.x1 = x1, call.y1 = y1, call.x2 = x2, call.y2 = y2;
    call.colour = colour;
    call.mask = mask;
    return call;
}

GraphicsCall arcCall(uint8_t colour, double cx, double cy, double r, double start, double sweep) {
    GraphicsCall call;
    call.kind = CallKind::Arc;
    call.colour = colour;
    call.cx = cx, call.cy = cy, call.r = r;
    call.start = start, call.sweep = sweep;
    return call;
}

}  // namespace

RgbColour pcColourRgb(int colour) { return kPalette[std::size_t(std::clamp(colour, 0, 15))]; }

GraphicsScreen::GraphicsScreen() { enter(DisplayKind::Ega); }

void GraphicsScreen::enter(DisplayKind kind) {
    if (kind != DisplayKind::Cga && kind != DisplayKind::Hercules) kind = DisplayKind::Ega;
    kind_ = kind;
    switch (kind) {
    case DisplayKind::Cga: width_ = 640, height_ = 200; break;
    case DisplayKind::Hercules: width_ = 720, height_ = 348; break;
    default: width_ = 640, height_ = 350; break;
    }
    pixels_.assign(std::size_t(width_) * std::size_t(height_), 0);
    fg_ = 15;
    bg_ = 0;
    resetClip();
    textRow_ = 1;
    textCol_ = 1;
    text_.fill(GraphicsTextCell{});
    ++version_;
    note(shapeCall(CallKind::Enter, 0, 0, 0, 0));
}

int GraphicsScreen::cellWidth() const { return kind_ == DisplayKind::Hercules ? 9 : 8; }
int GraphicsScreen::cellHeight() const { return kind_ == DisplayKind::Cga ? 8 : 14; }

double GraphicsScreen::aspect() const { return 4.0 / 3.0 * height_ / width_; }

void GraphicsScreen::setColour(int fg, int bg) {
    fg_ = fg;
    bg_ = bg;
    ++version_;
    note(shapeCall(CallKind::Colours, bg_, 0, 0, 0));
}

void GraphicsScreen::setForeground(int fg) {
    fg_ = fg;
    ++version_;
}

uint8_t GraphicsScreen::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

uint8_t GraphicsScreen::shownOf(uint8_t stored) const {
    if (twoColour()) return stored ? 15 : 0;
    if (stored == 0) return uint8_t(std::clamp(bg_, 0, 15));
    return stored;
}

uint8_t GraphicsScreen::shownColour(int x, int y) const { return shownOf(pixel(x, y)); }

uint8_t GraphicsScreen::storedColour(int colour) const {
    if (colour < 0) colour = fg_;
    if (colour < 0) colour = 0;
    if (twoColour()) return colour ? 1 : 0;
    return uint8_t(std::min(colour, 15));
}

void GraphicsScreen::plot(int x, int y, uint8_t c) {
    if (x < clipX1_ || x > clipX2_ || y < clipY1_ || y > clipY2_) return;
    pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c;
}

void GraphicsScreen::setPixel(int x, int y, int colour) {
    plot(x, y, storedColour(colour));
    ++version_;
}

void GraphicsScreen::line(int x1, int y1, int x2, int y2, int colour, uint16_t mask) {
    const uint8_t c = storedColour(colour);
    note(shapeCall(CallKind::Line, x1, y1, x2, y2, c, mask));
    // Bresenham in 64 bits, so that far-off end points cannot overflow.
    int64_t x = x1, y = y1;
    const int64_t dx = std::llabs(int64_t(x2) - x1), dy = -std::llabs(int64_t(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    unsigned step = 0;
    for (;;) {
        // The style starts with its most significant bit at the first point.
        if ((mask >> (15 - step % 16)) & 1) {
            if (x >= clipX1_ && x <= clipX2_ && y >= clipY1_ && y <= clipY2_)
                plot(int(x), int(y), c);
        }
        ++step;
        if (x == x2 && y == y2) break;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    ++version_;
}

void GraphicsScreen::rectangle(int x1, int y1, int x2, int y2, int colour) {
    line(x1, y1, x2, y1, colour);
    line(x2, y1, x2, y2, colour);
    line(x2, y2, x1, y2, colour);
    line(x1, y2, x1, y1, colour);
}

void GraphicsScreen::filledRectangle(int x1, int y1, int x2, int y2, int colour) {
    const uint8_t c = storedColour(colour);
    note(shapeCall(CallKind::FilledRectangle, x1, y1, x2, y2, c));
    int left = std::max(std::min(x1, x2), clipX1_), right = std::min(std::max(x1, x2), clipX2_);
    int top = std::max(std::min(y1, y2), clipY1_), bottom = std::min(std::max(y1, y2), clipY2_);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) plot(x, y, c);
    ++version_;
}

void GraphicsScreen::circle(double cx, double cy, double r, int colour) {
    const uint8_t c = storedColour(colour);
    note(arcCall(c, cx, cy, r, 0.0, kTwoPi));
    curve(cx, cy, r, c, 0.0, kTwoPi);
}

void GraphicsScreen::arc(double cx, double cy, double r, int colour, double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    // From 0 to 2 pi is the whole circle, not nothing: the sweep is taken from the
    // difference before either angle is reduced.
    const double difference = end - start;
    double sweep = normaliseAngle(difference);
    if (sweep == 0 && difference != 0) sweep = kTwoPi;
    const uint8_t c = storedColour(colour);
    note(arcCall(c, cx, cy, r, normaliseAngle(start), sweep));
    curve(cx, cy, r, c, normaliseAngle(start), sweep);
}

void GraphicsScreen::curve(double cx, double cy, double r, uint8_t c, double start, double sweep) {
    ++version_;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
    r = std::fabs(r);
    const double rx = r, ry = r * aspect();
    // Steps of at most half a pixel along the curve leave no gaps once rounded; the
    // cap only matters for radii far larger than the screen.
    const double length = sweep * std::max(rx, ry);
    const int steps = int(std::clamp(std::ceil(2.0 * length), 1.0, 1.0e6));
    int lastX = 0, lastY = 0;
    bool havePoint = false;
    for (int k = 0; k <= steps; ++k) {
        double a = start + sweep * k / steps;
        int px, py;
        if (!toPixel(cx + rx * std::cos(a), cy - ry * std::sin(a), px, py)) continue;
        if (havePoint && px == lastX && py == lastY) continue;
        if (px >= 0 && py >= 0 && px < width_ && py < height_) plot(px, py, c);
        lastX = px;
        lastY = py;
        havePoint = true;
    }
}

void GraphicsScreen::setClip(int x1, int y1, int x2, int y2) {
    clipX1_ = std::max(std::min(x1, x2), 0);
    clipX2_ = std::min(std::max(x1, x2), width_ - 1);
    clipY1_ = std::max(std::min(y1, y2), 0);
    clipY2_ = std::min(std::max(y1, y2), height_ - 1);
    ++version_;
    note(shapeCall(CallKind::Clip, clipX1_, clipY1_, clipX2_, clipY2_));
}

void GraphicsScreen::resetClip() {
    clipX1_ = 0;
    clipY1_ = 0;
    clipX2_ = width_ - 1;
    clipY2_ = height_ - 1;
    ++version_;
    note(shapeCall(CallKind::ResetClip, 0, 0, 0, 0));
}

PixelBlock GraphicsScreen::save(int x1, int y1, int x2, int y2) const {
    // Only the part on the screen is kept: putting it back at the same place is the
    // same, as nothing off the screen can be put.
    PixelBlock block;
    block.x1 = std::max(std::min(x1, x2), 0);
    block.x2 = std::min(std::max(x1, x2), width_ - 1);
    block.y1 = std::max(std::min(y1, y2), 0);
    block.y2 = std::min(std::max(y1, y2), height_ - 1);
    if (block.x1 > block.x2 || block.y1 > block.y2) return PixelBlock{};
    for (int y = block.y1; y <= block.y2; ++y)
        for (int x = block.x1; x <= block.x2; ++x) block.pixels.push_back(pixel(x, y));
    return block;
}

void GraphicsScreen::put(const PixelBlock& block) {
    ++version_;
    if (block.x1 > block.x2 || block.y1 > block.y2) return;
    const int64_t w = int64_t(block.x2) - block.x1 + 1, h = int64_t(block.y2) - block.y1 + 1;
    if (int64_t(block.pixels.size()) != w * h) return;  // not a block this screen saved
    const uint8_t maxStored = twoColour() ? 1 : 15;
    std::size_t i = 0;
    for (int64_t y = block.y1; y <= block.y2; ++y) {
        for (int64_t x = block.x1; x <= block.x2; ++x, ++i) {
            if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
            pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] =
                std::min(block.pixels[i], maxStored);
        }
    }
}

void GraphicsScreen::locate(int row, int col) {
    textRow_ = row;
    textCol_ = col;
}

void GraphicsScreen::print(std::string_view text) {
    const uint8_t stored = storedColour(-1);
    // One recorded call for each run of cells drawn on one row.
    GraphicsCall run = shapeCall(CallKind::Text, 0, 0, 0, 0, stored);
    auto endRun = [&] {
        if (!run.text.empty()) note(run);
        run.text.clear();
    };
    for (char ch : text) {
        // Text running past column 80 goes on at the start of the next row; below the
        // last row there is no room and the rest is dropped.
        if (textCol_ > kTextCols) {
            endRun();
            textCol_ = 1;
            ++textRow_;
        }
        if (textRow_ >= 1 && textRow_ <= kTextRows && textCol_ >= 1) {
            auto byte = static_cast<uint8_t>(ch);
            text_[std::size_t(textRow_ - 1) * kTextCols + std::size_t(textCol_ - 1)] =
                GraphicsTextCell{byte, shownOf(stored)};
            drawGlyph(textRow_, textCol_, byte, stored);
            if (run.text.empty()) run.row = textRow_, run.col = textCol_;
            run.text += ch;
        }
        if (textCol_ <= kTextCols) ++textCol_;
    }
    endRun();
    ++version_;
}

const GraphicsTextCell& GraphicsScreen::textCell(int row, int col) const {
    static const GraphicsTextCell kEmpty{};
    if (row < 1 || row > kTextRows || col < 1 || col > kTextCols) return kEmpty;
    return text_[std::size_t(row - 1) * kTextCols + std::size_t(col - 1)];
}

void GraphicsScreen::drawGlyph(int row, int col, uint8_t ch, uint8_t colour) {
    const int cw = cellWidth(), chh = cellHeight();
    const BitmapFont* font = consoleFont(chh);
    if (!font) return;
    const int glyph = font->glyphForCp437(ch);
    // A nine-pixel cell repeats the eighth column for the line-drawing characters so
    // that their lines join, and leaves it blank for everything else.
    const bool extendsRight = ch >= 0xC0 && ch <= 0xDF;
    const int x0 = (col - 1) * cw, y0 = (row - 1) * chh;
    for (int y = 0; y < chh; ++y) {
        const int py = y0 + y;
        if (py < 0 || py >= height_) continue;
        for (int x = 0; x < cw; ++x) {
            const int px = x0 + x;
            if (px < 0 || px >= width_) continue;
            bool on = x < 8 ? font->bit(glyph, x, y) : extendsRight && font->bit(glyph, 7, y);
            // Text fills its whole cell, as on the text console; the clip window does
            // not apply to it.
            pixels_[std::size_t(py) * std::size_t(width_) + std::size_t(px)] = on ? colour : 0;
        }
    }
}
