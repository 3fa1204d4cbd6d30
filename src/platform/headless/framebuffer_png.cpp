/*
 * Copies the screen's shown colours, row by row from the top, into a packed RGB buffer and has
 * libpng's simplified API write it, with false as the sign of failure.
 */
#include <png.h>

#include <filesystem>
#include <vector>

#include "platform/graphics_screen.h"
#include "platform/headless/headless_front_end.h"

bool writeFramebufferPng(const GraphicsScreen& graphics, const std::string& path) {
    const int w = graphics.width(), h = graphics.height();
    std::vector<uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            RgbColour c = pcColourRgb(graphics.shownColour(x, y));
            rgb[i++] = c.r;
            rgb[i++] = c.g;
            rgb[i++] = c.b;
        }
    }
    // A test that fails writes its picture into an output folder that may not exist yet.
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent and needs no folder. With ec passed, a failed creation
    // does not throw.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding, as the loop
    // filled them.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}
