#pragma once
// Key codes. A key read without waiting is "" (none), one character, or "\0" followed by
// the scan code of an extended key.
#include <string>

namespace key {
constexpr int backspace = 8;
constexpr int enter = 13;
constexpr int esc = 27;
constexpr int f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66, f9 = 67, f10 = 68;
constexpr int home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80, pageDown = 81;
// Keys no screen uses; they arrive as extended keys so that a screen beeps at them.
constexpr int insert = 82, del = 83, f11 = 133, f12 = 134, ctrlF11 = 137, ctrlF12 = 138;
constexpr int ctrlF1 = 94, ctrlF2 = 95, ctrlF3 = 96, ctrlF4 = 97, ctrlF5 = 98, ctrlF9 = 102, ctrlF10 = 103;

inline std::string extended(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
inline std::string ordinary(int ch) { return std::string(1, static_cast<char>(ch)); }
inline bool isExtended(const std::string& k) { return k.size() == 2 && k[0] == '\0'; }
inline int scanCode(const std::string& k) { return isExtended(k) ? static_cast<unsigned char>(k[1]) : 0; }
}  // namespace key
