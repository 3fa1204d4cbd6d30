#pragma once
// Code page 437, the PC's single-byte character set, as Unicode code points.
#include <cstdint>
#include <string>

// Bytes 0x20..0x7E are ASCII; 0x00..0x1F and 0x7F are the PC's symbol glyphs
// (0x00 shows as a blank).
char32_t cp437ToUnicode(uint8_t byte);

// Appends a code point as UTF-8 (one to four bytes).
void appendUtf8(std::string& out, char32_t cp);
