/*
 * Stores the text screen as one flat array of cells and turns printing into cell writes at a
 * cursor that is clamped to the grid. Wrapping is delayed: filling column 80 only sets pending_,
 * and the next character or line end changes the row. Colours apply to cells written later, so of
 * the setColour() forms only the one that also sets the border raises version_.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace {
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
}  // namespace

TextScreen::TextScreen() { clear(); }

void TextScreen::clear() {
    cells_.fill(TextCell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)});
    row_ = 1;
    col_ = 1;
    pending_ = false;
    ++version_;
}

void TextScreen::setColour(int fg) { fg_ = clampInt(fg, 0, 31); }

void TextScreen::setColour(int fg, int bg) {
    setColour(fg);
    bg_ = clampInt(bg, 0, 15);
}

void TextScreen::setColour(int fg, int bg, int border) {
    setColour(fg, bg);
    border_ = clampInt(border, 0, 15);
    ++version_;
}

void TextScreen::locate(int row, int col) {
    row_ = clampInt(row, 1, rows);
    col_ = clampInt(col, 1, columns);
    pending_ = false;
    ++version_;
}

void TextScreen::locate(int row, int col, bool cursorVisible) {
    locate(row, col);
    cursorVisible_ = cursorVisible;
}

void TextScreen::moveToColumn(int col) {
    col_ = clampInt(col, 1, columns);
    pending_ = false;
    ++version_;
}

void TextScreen::scrollUp() {
    // Rows 1..24 move up; row 25 is left alone, as on the PC console with its key line.
    std::copy(cells_.begin() + columns, cells_.begin() + 24 * columns, cells_.begin());
    // Row 24 is cells 1840 to 1919; it is blanked in the current colours, not those of the old
    // row.
    std::fill(cells_.begin() + 23 * columns, cells_.begin() + 24 * columns,
              TextCell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)});
}

void TextScreen::newLine() {
    pending_ = false;
    col_ = 1;
    // A line end on row 25 also scrolls and puts the cursor on row 24.
    if (row_ >= 24) {
        scrollUp();
        row_ = 24;
    } else {
        ++row_;
    }
}

void TextScreen::putChar(uint8_t ch) {
    // With 81 characters from column 1 of row 5, the 80th sets pending_ and the 81st lands in row
    // 6, column 1.
    if (pending_) newLine();
    cells_[static_cast<std::size_t>((row_ - 1) * columns + (col_ - 1))] =
        TextCell{ch, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
    if (col_ == columns) {
        pending_ = true;
    } else {
        ++col_;
    }
}

void TextScreen::print(std::string_view text, bool endLine) {
    for (char c : text) putChar(static_cast<uint8_t>(c));
    // newLine() clears pending_, so a full 80-character line with a line end moves down one row,
    // not two.
    if (endLine) newLine();
    ++version_;
}

int TextScreen::charAt(int row, int col) const { return cell(row, col).ch; }

const TextCell& TextScreen::cell(int row, int col) const {
    row = clampInt(row, 1, rows);
    col = clampInt(col, 1, columns);
    return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))];
}

std::string TextScreen::rowText(int row) const {
    std::string s(columns, ' ');
    for (int c = 1; c <= columns; ++c) s[static_cast<std::size_t>(c - 1)] = static_cast<char>(cell(row, c).ch);
    return s;
}
