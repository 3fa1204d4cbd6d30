#pragma once
// The graphics screen in a terminal: as a kitty-protocol image, as a sixel image, or as
// character art of our own (braille dots, or block characters where braille is missing).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics_screen.h"
#include "platform/terminal/screen_writer.h"

// The picture as shown: one PC colour (0..15) per pixel, row by row, and the text cells.
struct Picture {
    int width = 640, height = 350;
    int cellWidth = 8, cellHeight = 14;
    uint8_t background = 0;  // the colour that pixel value 0 shows as
    std::vector<uint8_t> colours;
    std::array<GraphicsTextCell, kGridRows * kGridColumns> text{};

    uint8_t at(int x, int y) const { return colours[static_cast<std::size_t>(y) * width + x]; }
};

Picture capturePicture(const GraphicsScreen& graphics);

enum class ArtStyle {
    Braille,  // each cell 2x4 dots (Unicode braille)
    Blocks,   // half blocks of code page 437, for consoles whose font has no braille
    Ascii,    // - | + # for terminals that are not UTF-8
};

// Each character cell of the picture becomes one character: a dot is lit when any pixel
// under it is not the background, drawn in the most common colour of the lit pixels. Text
// printed on the graphics screen is shown as the characters themselves.
void artGlyphs(const Picture& picture, ArtStyle style, GlyphGrid& grid);

// A kitty graphics protocol image (zlib-compressed RGB) placed at the cursor and scaled to
// cover 80x25 cells; replaces an earlier image of the same id. No replies are asked for.
std::string kittyImage(const Picture& picture, int imageId);
// Removes every image we placed.
std::string kittyDeleteImages();

// The picture made to fit maxWidth x maxHeight pixels (0: no limit), for a sixel image that
// would otherwise overflow the 80x25 cells and scroll the terminal. A pixel that is not the
// background wins over the background, so that one-pixel lines survive the shrinking.
Picture shrinkToFit(const Picture& picture, int maxWidth, int maxHeight);

// A sixel image with the 16-colour palette; empty when libsixel is not available.
std::string sixelImage(const Picture& picture);
bool sixelAvailable();
