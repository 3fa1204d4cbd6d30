#pragma once
// The text video memory: 25 rows by 80 columns of cells, each a code page 437 byte with
// its colours, plus the cursor and the current colours. The screens draw here; a front end
// only shows it. Rows and columns count from 1.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TextCell {
    uint8_t ch = ' ';
    uint8_t fg = 7;  // 0..15, +16 blinks
    uint8_t bg = 0;  // 0..15
    bool operator==(const TextCell&) const = default;
};

class TextScreen {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    TextScreen();

    // Fills every cell with a blank in the current colours; cursor to row 1, column 1.
    void clear();
    void setColour(int fg);
    void setColour(int fg, int bg);
    void setColour(int fg, int bg, int border);
    void locate(int row, int col);
    void locate(int row, int col, bool cursorVisible);
    // Prints at the cursor. endLine moves to column 1 of the next row afterwards.
    // Text past column 80 continues on the next row; a print that fills column 80
    // exactly without a line end leaves the cursor pending there and does not scroll;
    // a line end (or wrap) below row 24 scrolls rows 1..24 up and leaves row 25 alone.
    void print(std::string_view text, bool endLine = false);
    void printLine(std::string_view text) { print(text, true); }
    void moveToColumn(int col);

    int charAt(int row, int col) const;
    const TextCell& cell(int row, int col) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return col_; }
    bool cursorVisible() const { return cursorVisible_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    int border() const { return border_; }
    // The program uses page 0 only; selecting it is a no-op kept for the error trap.
    void selectPage0() {}

    // One row as text (code page 437 bytes), for tests and front ends.
    std::string rowText(int row) const;
    // Grows on every change; front ends compare it to skip idle repaints.
    uint64_t version() const { return version_; }

private:
    void newLine();
    void putChar(uint8_t ch);
    void scrollUp();

    std::array<TextCell, rows * columns> cells_{};
    int row_ = 1, col_ = 1;
    bool pending_ = false;  // column 80 was filled without a line end
    bool cursorVisible_ = true;
    int fg_ = 7, bg_ = 0, border_ = 0;
    uint64_t version_ = 0;
};
