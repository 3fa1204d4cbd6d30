#pragma once
#include <cstdint>

enum class DisplayKind : int16_t { None = 0, Cga = 1, Ega = 2, Hercules = 3 };

// What the display-adapter probe reports; the start-up turns it into a DisplayKind.
enum class AdapterClass { MonochromeText, Cga, Ega, VgaColour, VgaMonochrome, Hercules };
