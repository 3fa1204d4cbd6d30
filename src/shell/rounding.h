#pragma once
// Whole numbers from reals, as integer fields read them and layouts centre their text.
#include <cstdint>

// Rounds to the nearest integer, halves to the even neighbour, within the 16-bit range.
int16_t roundHalfEven(double value);
