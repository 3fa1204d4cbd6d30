#pragma once
// The graphics screen: a framebuffer of colour indices in the pixel size of the display
// kind, with the drawing services the schematic needs. x counts from 0 at the left,
// y from 0 at the top. Text is printed on the 80x25 grid in the mode's character cell;
// the printed cells are also kept as characters for front ends without pixels.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display_kind.h"

struct GraphicsTextCell {
    uint8_t ch = 0;  // 0: nothing printed here
    uint8_t fg = 0;
};

// The red, green and blue of a PC colour 0..15 in the standard 16-colour palette
// (brown is 170,85,0); numbers outside 0..15 are clamped.
struct RgbColour {
    uint8_t r = 0, g = 0, b = 0;
};
RgbColour pcColourRgb(int colour);

struct PixelBlock {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    std::vector<uint8_t> pixels;  // row by row, (x2-x1+1)*(y2-y1+1)
};

// One drawing call as it was made, with its colour resolved to the stored pixel value, so
// that a picture can also be written as vector shapes (the schematic's SVG).
struct GraphicsCall {
    enum class Kind { Enter, Colours, Line, FilledRectangle, Arc, Clip, ResetClip, Text };
    Kind kind = Kind::Enter;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends, rectangle corners, clip window
    uint8_t colour = 0;                  // stored value; Colours: the new background in x1
    uint16_t mask = 0xFFFF;              // line style
    double cx = 0, cy = 0, r = 0;        // arc (a circle sweeps 2 pi), vertical radius r * aspect()
    double start = 0, sweep = 0;         // counterclockwise on the screen, radians
    int row = 0, col = 0;                // text cell of the first character
    std::string text;                    // code page 437 bytes as printed
};

class GraphicsScreen {
public:
    GraphicsScreen();

    // Enters the mode of a display kind: size, cleared pixels, colours white on black,
    // clip window reset, no text. None or an unknown kind is taken as Ega.
    void enter(DisplayKind kind);
    DisplayKind kind() const { return kind_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int cellWidth() const;
    int cellHeight() const;
    // Vertical radius of a circle = r * aspect().
    double aspect() const;
    bool twoColour() const { return kind_ != DisplayKind::Ega; }

    // fg is the default drawing colour; bg is the colour that pixel value 0 shows as.
    void setColour(int fg, int bg);
    void setForeground(int fg);
    int foreground() const { return fg_; }
    int background() const { return bg_; }

    // Stored pixel value (0..15; 0..1 in the two-colour modes); 0 outside the screen.
    uint8_t pixel(int x, int y) const;
    // The PC colour the pixel shows as (background remapping applied).
    uint8_t shownColour(int x, int y) const;
    // colour -1 draws in the default colour.
    void setPixel(int x, int y, int colour);
    void line(int x1, int y1, int x2, int y2, int colour = -1, uint16_t mask = 0xFFFF);
    void rectangle(int x1, int y1, int x2, int y2, int colour = -1);
    void filledRectangle(int x1, int y1, int x2, int y2, int colour = -1);
    void circle(double cx, double cy, double r, int colour = -1);
    // Counterclockwise as seen on the screen from start to end (radians, 0 right, pi/2 up).
    void arc(double cx, double cy, double r, int colour, double start, double end);
    void setClip(int x1, int y1, int x2, int y2);
    void resetClip();
    PixelBlock save(int x1, int y1, int x2, int y2) const;
    void put(const PixelBlock& block);

    void locate(int row, int col);
    // Prints at the text cursor in the foreground colour, staying on the line.
    void print(std::string_view text);
    const GraphicsTextCell& textCell(int row, int col) const;

    uint64_t version() const { return version_; }

    // The PC colour a stored pixel value shows as, with the present background.
    uint8_t shownOf(uint8_t stored) const;
    // Every drawing call from now on is also appended here (nullptr stops it).
    void recordCalls(std::vector<GraphicsCall>* calls) { calls_ = calls; }

private:
    uint8_t storedColour(int colour) const;
    void note(GraphicsCall call) {
        if (calls_) calls_->push_back(std::move(call));
    }
    // Points of an ellipse with the mode's aspect, from angle start over sweep radians.
    void curve(double cx, double cy, double r, uint8_t c, double start, double sweep);
    void plot(int x, int y, uint8_t c);
    void drawGlyph(int row, int col, uint8_t ch, uint8_t colour);

    DisplayKind kind_ = DisplayKind::Ega;
    int width_ = 640, height_ = 350;
    std::vector<uint8_t> pixels_;
    int fg_ = 15, bg_ = 0;
    int clipX1_ = 0, clipY1_ = 0, clipX2_ = 639, clipY2_ = 349;
    int textRow_ = 1, textCol_ = 1;
    std::array<GraphicsTextCell, 25 * 80> text_{};
    uint64_t version_ = 0;
    std::vector<GraphicsCall>* calls_ = nullptr;
};
