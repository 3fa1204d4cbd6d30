#pragma once
// The data menu's shared pieces: the number prompts that pick an existing bus or line
// (the analysis screens ask for buses with their own prompts too), the screen shown when
// the system is full, and the reading of the whole-number fields of the forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Program;

struct NumberChoice {
    int16_t number = 0;  // 1..count after Enter; meaningless after F10
    int16_t key = 0;     // 0 (Enter) or 68 (F10)
};

// Lists the defined buses and asks for one of them with the given prompt.
NumberChoice askBusNumber(Program& program, std::string_view prompt);
// The same for lines.
NumberChoice askLineNumber(Program& program, std::string_view prompt);

// "Cannot add another bus or component to system", until a key.
void showCannotAdd(Program& program);

// A whole-number field's text read as its leading number (0 when it holds none), rounded
// to the nearest integer with halves to the even neighbour.
int16_t readRoundedNumber(std::string_view text);

// The first row on which a number prompt's box may go when the list above it ended with
// the cursor on listEndRow: three rows further down, but never so low that the box and the
// "F10 to abort" line three rows below it leave the screen.
int promptBoxRow(int listEndRow);

// Helpers shared by the data-entry forms.

// Prints text at a row and column without ending the line, so that nothing scrolls.
void printAt(Program& program, int row, int col, std::string_view text);

// What a field of the given width shows for a real printed in free form `offset` columns
// before the field's first column, as editField returns it (trailing blanks removed).
std::string shownFieldText(float value, int offset, int width);

// The number a real-valued field holds: the value held when the field still shows it
// untouched (so that walking through a form never alters a value whose free-form text
// does not fit the field or does not carry all its digits), else the typed number when
// parseNumber reads one from a non-empty text; nothing when the text is not a number.
std::optional<float> realFieldValue(std::string_view text, float held, int offset, int width);
